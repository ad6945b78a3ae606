// The cryptographic services: a provider that keeps no keys, and SHA-256 hashes behind handles.
#include <algorithm>

#include "platform/host/services.h"
#include "platform/platform.h"

namespace {

HANDLE asHandle(std::uintptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

BOOL CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR, DWORD type, DWORD flags) {
  if (provider == nullptr) return FALSE;
  *provider = 0;
  // Only the provider that hashes without a key container is supplied.
  if (container != nullptr || type != PROV_RSA_AES || flags != CRYPT_VERIFYCONTEXT) return FALSE;
  *provider = reinterpret_cast<HCRYPTPROV>(host::handles().add(host::OpenCryptProvider{}));
  return TRUE;
}

BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD) {
  if (host::handles().find<host::OpenCryptProvider>(asHandle(provider)) == nullptr) return FALSE;
  return host::handles().close(asHandle(provider)) ? TRUE : FALSE;
}

BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTHASH key, DWORD flags, HCRYPTHASH* hash) {
  if (hash == nullptr) return FALSE;
  *hash = 0;
  if (host::handles().find<host::OpenCryptProvider>(asHandle(provider)) == nullptr) return FALSE;
  if (algorithm != CALG_SHA_256 || key != 0 || flags != 0) return FALSE;
  *hash = reinterpret_cast<HCRYPTHASH>(host::handles().add(host::OpenHash{}));
  return TRUE;
}

BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD) {
  auto* open = host::handles().find<host::OpenHash>(asHandle(hash));
  if (open == nullptr || (data == nullptr && length != 0)) return FALSE;
  open->sha256.add(data, length);
  return TRUE;
}

BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD parameter, BYTE* data, DWORD* length, DWORD) {
  auto* open = host::handles().find<host::OpenHash>(asHandle(hash));
  if (open == nullptr || parameter != HP_HASHVAL || length == nullptr) return FALSE;
  const auto digest = open->sha256.digest();
  // As on the device: no buffer asks for the size; a short one is refused with the size needed.
  const bool fits = data != nullptr && *length >= digest.size();
  const bool asked = data == nullptr;
  *length = static_cast<DWORD>(digest.size());
  if (asked) return TRUE;
  if (!fits) return FALSE;
  std::copy(digest.begin(), digest.end(), data);
  return TRUE;
}

BOOL CryptDestroyHash(HCRYPTHASH hash) {
  if (host::handles().find<host::OpenHash>(asHandle(hash)) == nullptr) return FALSE;
  return host::handles().close(asHandle(hash)) ? TRUE : FALSE;
}
