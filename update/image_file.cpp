#include "gauge/gauge.h"
#include "update/update.h"

namespace {

constexpr DWORD TAIL_CHUNK_SIZE = 256;

// Hashes what follows the data flash content, so the digest covers the whole file.
bool HashTail(HANDLE file, HCRYPTHASH hash) {
  BYTE chunk[TAIL_CHUNK_SIZE];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, chunk, TAIL_CHUNK_SIZE, &got, nullptr)) return false;
    if (got == 0) return true;
    if (!CryptHashData(hash, chunk, got, 0)) return false;
  }
}

}  // namespace

ImageRead ReadDfiImage(LPCWSTR path, BYTE* image) {
  g_dfiRun.digestKnown = FALSE;
  // Read access is all the run needs; a read-only image is fine.
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return IMAGE_NOT_OPENED;

  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  bool hashing = CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
                 CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash);

  // The bytes programmed are the bytes hashed: one handle, one pass.
  DWORD bytesRead = 0;
  const BOOL read = ReadFile(file, image, DATA_FLASH_SIZE, &bytesRead, nullptr);
  if (hashing) hashing = read && CryptHashData(hash, image, bytesRead, 0) && HashTail(file, hash);
  DWORD digestSize = IMAGE_DIGEST_SIZE;
  if (hashing && CryptGetHashParam(hash, HP_HASHVAL, g_dfiRun.imageDigest, &digestSize, 0) &&
      digestSize == static_cast<DWORD>(IMAGE_DIGEST_SIZE)) {
    g_dfiRun.digestKnown = TRUE;
  }

  if (hash != 0) CryptDestroyHash(hash);
  if (provider != 0) CryptReleaseContext(provider, 0);
  CloseHandle(file);
  // A short image would program zeros where the gauge's data belongs.
  return read && bytesRead >= DATA_FLASH_SIZE ? IMAGE_READ : IMAGE_INCOMPLETE;
}

DfiRefusal ReadCheckedImage(LPCWSTR path, BYTE* image) {
  const ImageRead read = ReadDfiImage(path, image);
  if (read == IMAGE_NOT_OPENED) return {DFI_IMAGE_MISSING_TEXT, DFI_STOP_IMAGE_MISSING};
  if (CheckImageDigest(path) == CHECKSUMS_MISMATCH) return {DFI_IMAGE_UNLISTED_TEXT, DFI_STOP_IMAGE_UNLISTED};
  if (read != IMAGE_READ) return {DFI_IMAGE_INCOMPLETE_TEXT, DFI_STOP_IMAGE_INCOMPLETE};
  return DFI_NO_REFUSAL;
}
