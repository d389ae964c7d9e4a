// Secure randomness on Windows: the system's preferred generator, no algorithm handle to keep.
#include "platform/random.h"

#include <windows.h>
#include <bcrypt.h>
#include <winternl.h>

#include <algorithm>
#include <system_error>

// Fills the buffer chunk by chunk, throwing at the first failure, when earlier chunks are already
// written; a size of 0 makes no call.
void FillSecureRandom(void* buffer, std::size_t size)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        // The API counts in a 32-bit ULONG: 2.5 GiB goes out as 1, 1 and 0.5 GiB.
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(size, 1UL << 30));
        const NTSTATUS status = ::BCryptGenRandom(nullptr, bytes, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) {
            // system_category reads Win32 codes, not NTSTATUS values.
            throw std::system_error(static_cast<int>(::RtlNtStatusToDosError(status)), std::system_category(), "BCryptGenRandom");
        }
        bytes += chunk;
        size -= chunk;
    }
}
