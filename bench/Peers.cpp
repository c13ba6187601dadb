/*
 * Puts the Tiger implementations behind one function signature and cross-checks their output.
 * Implementations builds the list, leaving out what this CPU or system cannot offer, and does the
 * library set-up that some hash functions depend on, so it has to run before them. CheckDigests
 * then takes entry 0 as the reference. Several adapters use global or static state, so their calls
 * must not overlap.
 */
#include "Peers.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "BenchCommon.h"
#include "TigerPaths.h"

#if TIGER160_HAVE_RHASH
#include <rhash.h>
#endif
#if TIGER160_HAVE_CRYPTOPP
#include <cryptopp/tiger.h>
#endif
#if TIGER160_HAVE_BOTAN
#include <botan/hash.h>
#endif

namespace {

// libgcrypt's public interface: gcry_check_version, gcry_md_hash_buffer.
constexpr int GCRY_MD_TIGER_ID = 6;  // GCRY_MD_TIGER: prints our byte order
using TGcryCheckVersion = const char* (*)(const char*);
using TGcryHashBuffer = void (*)(int, void*, const void*, size_t);
TGcryHashBuffer gcryHashBuffer = nullptr;

void HashGcrypt(const uint8_t* data, size_t size, void* digest) {
    gcryHashBuffer(GCRY_MD_TIGER_ID, digest, data, size);
}

bool LoadGcrypt() {
    void* lib = dlopen("libgcrypt.so.20", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    auto check = reinterpret_cast<TGcryCheckVersion>(dlsym(lib, "gcry_check_version"));
    gcryHashBuffer = reinterpret_cast<TGcryHashBuffer>(dlsym(lib, "gcry_md_hash_buffer"));
    // gcry_check_version also initialises libgcrypt, so it has to run before any hashing; a null
    // argument asks for no minimum version.
    if (!check || !gcryHashBuffer || !check(nullptr)) return false;
    return true;  // stays loaded for the run
}

#if TIGER160_HAVE_RHASH
void HashRhash(const uint8_t* data, size_t size, void* digest) {
    rhash_msg(RHASH_TIGER, data, size, static_cast<unsigned char*>(digest));
}
#endif

#if TIGER160_HAVE_CRYPTOPP
void HashCryptopp(const uint8_t* data, size_t size, void* digest) {
    // Kept between calls so that construction is not timed on each one; CalculateDigest leaves the
    // object ready for the next message.
    static CryptoPP::Tiger tiger;
    tiger.CalculateDigest(static_cast<CryptoPP::byte*>(digest), data, size);
}
#endif

#if TIGER160_HAVE_BOTAN
void HashBotan(const uint8_t* data, size_t size, void* digest) {
    // final() resets the object, so the next call starts a new message.
    static const auto tiger = Botan::HashFunction::create_or_throw("Tiger(24,3)");
    tiger->update(data, size);
    tiger->final(static_cast<uint8_t*>(digest));
}
#endif

// Our engine through another path than the one it chose: forced for the
// call, so the engine is left on its chosen path for everyone else.
template <TTigerPath Path>
void HashThrough(const uint8_t* data, size_t size, void* digest) {
    TigerForcePath(Path);
    HashWithEngine(data, size, digest);
    TigerForcePath(TigerChosenPath());
}

// A plain function pointer cannot carry a path, so each path has its own HashThrough instance;
// both fields of a row must name the same path.
struct TPathRow {
    TTigerPath Path;
    void (*Hash)(const uint8_t* data, size_t size, void* digest);
};
constexpr TPathRow PATH_ROWS[] = {
    {TIGER_PATH_X64_BMI1, HashThrough<TIGER_PATH_X64_BMI1>},
    {TIGER_PATH_X86_SSE2, HashThrough<TIGER_PATH_X86_SSE2>},
    {TIGER_PATH_PORTABLE, HashThrough<TIGER_PATH_PORTABLE>},
};

}  // namespace

std::vector<TImpl> Implementations() {
    std::vector<TImpl> impls = {{"tiger160 engine", true, HashWithEngine}};
    for (const TPathRow& row : PATH_ROWS) {
        // The chosen path is already the first entry, and an unsupported one could execute
        // instructions this CPU lacks.
        if (row.Path != TigerChosenPath() && TigerPathSupported(row.Path)) {
            impls.push_back({std::string("tiger160 engine, ") + TigerPathName(row.Path) + " path", true, row.Hash});
        }
    }
    if (LoadGcrypt()) impls.push_back({"libgcrypt", false, HashGcrypt});
#if TIGER160_HAVE_RHASH
    // Has to come before the first rhash_msg call.
    rhash_library_init();
    impls.push_back({"librhash", false, HashRhash, true});
#endif
#if TIGER160_HAVE_CRYPTOPP
    impls.push_back({"Crypto++", false, HashCryptopp, true});
#endif
#if TIGER160_HAVE_BOTAN
    impls.push_back({"Botan", false, HashBotan, true});
#endif
    return impls;
}

bool CheckDigests(const std::vector<TImpl>& impls) {
    bool ok = true;
    // Empty, shorter than a 64-byte block, and two lengths ending in a partial block: 1000 leaves
    // 40 bytes, 70000 leaves 48.
    for (size_t size : {size_t(0), size_t(3), size_t(1000), size_t(70000)}) {
        uint8_t ours[24], theirs[24], expected[24];
        impls[0].Hash(BenchData(size), size, ours);
        for (size_t i = 1; i < impls.size(); ++i) {
            impls[i].Hash(BenchData(size), size, theirs);
            for (int w = 0; w < 3; ++w) {
                // For a peer with reversed words, byte 8 of its digest (w = 1, k = 0) must equal
                // our byte 15.
                for (int k = 0; k < 8; ++k) expected[8 * w + k] = ours[8 * w + (impls[i].WordsReversed ? 7 - k : k)];
            }
            if (std::memcmp(expected, theirs, 24) != 0) {
                std::printf("digest mismatch: %s on %zu bytes\n", impls[i].Name.c_str(), size);
                ok = false;
            }
        }
    }
    return ok;
}
