// The handheld's platform calls the tool's logic uses, declared by us under the platform's own
// names. The logic reaches the world only through this header; platform/host supplies it on Linux.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using WCHAR = char16_t;
using LPCWSTR = const char16_t*;
using LPWSTR = char16_t*;

struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = const void*;
using HANDLE = void*;
using ALG_ID = unsigned int;
using HCRYPTPROV = std::uintptr_t;
using HCRYPTHASH = std::uintptr_t;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Handles
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// File access, sharing, creation and attributes
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010u;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080u;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400u;
// Opens a folder (for flushing it) rather than refusing it.
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000u;
// Opens a link itself, never what it points to; with a file, only a regular file opens.
constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000u;

// Power policy: the application needs the system kept running (and uninterrupted) until it says otherwise.
constexpr DWORD PPN_UNATTENDEDMODE = 0x0003;

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// Device-control codes
constexpr DWORD METHOD_BUFFERED = 0;
constexpr DWORD FILE_ANY_ACCESS = 0;
constexpr DWORD CTL_CODE(DWORD deviceType, DWORD function, DWORD method, DWORD access) {
  return (deviceType << 16) | (access << 14) | (function << 2) | method;
}

// Cryptographic services: a provider that keeps no keys, and SHA-256 hashes
constexpr DWORD PROV_RSA_AES = 24;
constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000u;
constexpr ALG_ID CALG_SHA_256 = 0x0000800Cu;
constexpr DWORD HP_HASHVAL = 0x0002;

// Message boxes
constexpr UINT MB_OK = 0x00000000u;

// Window messages
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_USER = 0x0400;
constexpr int IDOK = 1;

// Progress bar messages
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;

// Resources
constexpr WORD RT_ICON_ID = 3;
constexpr WORD RT_DIALOG_ID = 5;
constexpr WORD RT_GROUP_ICON_ID = 14;
inline LPCWSTR MAKEINTRESOURCEW(WORD id) {
  return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(id));
}
inline LPCWSTR const RT_DIALOG = MAKEINTRESOURCEW(RT_DIALOG_ID);

constexpr WORD LOWORD(std::uintptr_t value) { return static_cast<WORD>(value & 0xFFFFu); }

// Shell dialog set-up
constexpr DWORD SHIDIM_FLAGS = 0x0001;
constexpr DWORD SHIDIF_DONEBUTTON = 0x0001;
constexpr DWORD SHIDIF_SIZEDLGFULLSCREEN = 0x0004;

struct SHINITDLGINFO {
  DWORD dwMask;
  HWND hDlg;
  DWORD dwFlags;
};

// File search
constexpr std::size_t MAX_PATH = 260;
struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  WCHAR cFileName[MAX_PATH];
};

// Dialog templates: the classic header; the variable-length parts follow it in memory.
#pragma pack(push, 2)
struct DLGTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x;
  short y;
  short cx;
  short cy;
};
#pragma pack(pop)
static_assert(sizeof(DLGTEMPLATE) == 18);

// Message queue
constexpr UINT PM_NOREMOVE = 0x0000;
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
};

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine, int showMode);

// Boxes and pauses (platform/host/calls/boxes.cpp).
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
void Sleep(DWORD milliseconds);

// Files and devices (calls/files.cpp).
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, void* security, DWORD creation,
                   DWORD flagsAndAttributes, HANDLE templateFile);
BOOL DeviceIoControl(HANDLE device, DWORD code, void* input, DWORD inputSize, void* output, DWORD outputSize,
                     DWORD* bytesReturned, void* overlapped);
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, void* overlapped);
BOOL FlushFileBuffers(HANDLE file);
// Fails when `target` exists.
BOOL MoveFileW(LPCWSTR existing, LPCWSTR target);
BOOL CreateDirectoryW(LPCWSTR name, void* security);
BOOL DeleteFileW(LPCWSTR name);
BOOL CloseHandle(HANDLE handle);
// `name` may end in a pattern of * and ? (matched ignoring case); matches come in name order.
HANDLE FindFirstFileW(LPCWSTR name, WIN32_FIND_DATAW* found);
BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* found);
BOOL FindClose(HANDLE search);

// Hashes (calls/hashes.cpp).
BOOL CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR providerName, DWORD type,
                          DWORD flags);
BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags);
BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTHASH key, DWORD flags, HCRYPTHASH* hash);
BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags);
BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD parameter, BYTE* data, DWORD* length, DWORD flags);
BOOL CryptDestroyHash(HCRYPTHASH hash);

// Resources, the dialog, its controls and timers (calls/dialogs.cpp).
HRSRC FindResourceW(HINSTANCE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HINSTANCE module, HRSRC resource);
INT_PTR DialogBoxIndirectParamW(HINSTANCE module, const DLGTEMPLATE* dialogTemplate, HWND owner,
                                DLGPROC procedure, LPARAM parameter);
BOOL SHInitDialog(SHINITDLGINFO* info);
BOOL SHInitExtraControls();
HWND GetDlgItem(HWND dialog, int id);
BOOL EnableWindow(HWND window, BOOL enable);
LRESULT SendMessageW(HWND window, UINT message, WPARAM first, LPARAM second);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC procedure);
BOOL KillTimer(HWND window, UINT_PTR id);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT removal);

// The process, the time and the power policy (calls/process.cpp).
DWORD GetCurrentProcessId();
void GetSystemTime(SYSTEMTIME* time);
DWORD PowerPolicyNotify(DWORD message, DWORD data);

// Formatting and the device console (calls/console.cpp).
// Formats one integer into a wide buffer; writes at most `bound` characters, terminator included.
int FormatBoundedW(WCHAR* buffer, std::size_t bound, LPCWSTR format, int value);
// One printf-style trace line (or part of one) to the device console.
void ConsoleTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
