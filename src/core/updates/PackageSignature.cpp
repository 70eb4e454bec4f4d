/*
 * Checks a detached Ed25519 signature over a whole file, with libcrypto functions looked up at run
 * time. VerifyPackageSignature gets the function table, decodes the signature, parses the PEM key,
 * maps the file and hands everything to one verify call; a failure at any step gives false. The
 * deleters go through the same table, so the owning pointers may hold objects only after it has
 * loaded.
 */
#include "core/updates/PackageSignature.h"

#include "core/updates/LazyLibrary.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/pem.h>

#include <cctype>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

extern const char* const kestrivonUpdatePublicKeyPem; // generated from the key file at build time

namespace AppUpdate {

namespace {

constexpr std::size_t kSignatureBytes = 64;

// libcrypto's functions, resolved at the first check (see LazyLibrary.h).
struct Crypto
{
    decltype(&EVP_DecodeBlock) decodeBlock = nullptr;
    decltype(&BIO_new_mem_buf) bioNewMemBuf = nullptr;
    decltype(&BIO_free) bioFree = nullptr;
    decltype(&PEM_read_bio_PUBKEY) readPublicKey = nullptr;
    decltype(&EVP_PKEY_get_base_id) keyBaseId = nullptr;
    decltype(&EVP_PKEY_free) keyFree = nullptr;
    decltype(&EVP_MD_CTX_new) contextNew = nullptr;
    decltype(&EVP_MD_CTX_free) contextFree = nullptr;
    decltype(&EVP_DigestVerifyInit) verifyInit = nullptr;
    decltype(&EVP_DigestVerify) verify = nullptr;

    // Null when libcrypto cannot be loaded: no signature is then accepted.
    static const Crypto* Get()
    {
        // The lambda runs once, at the first call, even when several threads arrive together. Its
        // outcome is kept, so a failed load is not tried again.
        static const Crypto* const api = []() -> const Crypto* {
            static_assert(OPENSSL_VERSION_MAJOR == 3, "the library's name below carries its major version");
            static LazyLibrary library("libcrypto.so.3");
            static Crypto c;
            // The chain stops at the first name not found, and the table is handed out only when
            // each pointer is set; callers need no null checks of their own.
            const bool found = library.Find(c.decodeBlock, "EVP_DecodeBlock") &&
                               library.Find(c.bioNewMemBuf, "BIO_new_mem_buf") &&
                               library.Find(c.bioFree, "BIO_free") &&
                               library.Find(c.readPublicKey, "PEM_read_bio_PUBKEY") &&
                               library.Find(c.keyBaseId, "EVP_PKEY_get_base_id") &&
                               library.Find(c.keyFree, "EVP_PKEY_free") &&
                               library.Find(c.contextNew, "EVP_MD_CTX_new") &&
                               library.Find(c.contextFree, "EVP_MD_CTX_free") &&
                               library.Find(c.verifyInit, "EVP_DigestVerifyInit") &&
                               library.Find(c.verify, "EVP_DigestVerify");
            return found ? &c : nullptr;
        }();
        return api;
    }
};

bool DecodeSignature(const Crypto& api, const std::string& text, unsigned char (&out)[kSignatureBytes])
{
    std::string clean;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            clean += c;
    // 64 bytes are 88 characters ending in "==".
    if (clean.size() != 88 || clean.compare(86, 2, "==") != 0)
        return false;
    unsigned char buffer[66];
    // EVP_DecodeBlock counts the padding as data: 88 characters are 22 groups of 3 bytes, 66 in
    // all, and the last two are zeros standing for the "==". Hence the buffer of 66, of which 64
    // are copied.
    if (api.decodeBlock(buffer, reinterpret_cast<const unsigned char*>(clean.data()), int(clean.size())) != 66)
        return false;
    std::copy(buffer, buffer + kSignatureBytes, out);
    return true;
}

struct KeyDeleter
{
    // Get() is not null here: unique_ptr skips the deleter for a null pointer, and a key can only
    // have come from the loaded table.
    void operator()(EVP_PKEY* k) const { Crypto::Get()->keyFree(k); }
};
struct CtxDeleter
{
    void operator()(EVP_MD_CTX* c) const { Crypto::Get()->contextFree(c); }
};
struct BioDeleter
{
    void operator()(BIO* b) const { Crypto::Get()->bioFree(b); }
};

// The file mapped read-only, so a 100 MiB package is not copied.
class MappedFile
{
public:
    // Leaves the data null when the path cannot be opened, ends in a symbolic link, is not a
    // regular file or is empty (mmap refuses a length of zero). The descriptor can be closed at
    // once because the mapping outlives it.
    explicit MappedFile(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            void* p = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                m_data = static_cast<const unsigned char*>(p);
                m_size = std::size_t(st.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedFile()
    {
        if (m_data)
            ::munmap(const_cast<unsigned char*>(m_data), m_size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    const unsigned char* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace

const std::string& BuiltInPublicKeyPem()
{
    static const std::string key(kestrivonUpdatePublicKeyPem);
    return key;
}

bool VerifyPackageSignature(const std::string& path, const std::string& signatureBase64,
                            const std::string& publicKeyPem)
{
    const Crypto* api = Crypto::Get();
    if (!api)
        return false;
    unsigned char signature[kSignatureBytes];
    if (!DecodeSignature(*api, signatureBase64, signature))
        return false;
    std::unique_ptr<BIO, BioDeleter> bio(api->bioNewMemBuf(publicKeyPem.data(), int(publicKeyPem.size())));
    if (!bio)
        return false;
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(api->readPublicKey(bio.get(), nullptr, nullptr, nullptr));
    // The PEM reader accepts other kinds of public key too, such as RSA, so the type is checked
    // separately.
    if (!key || api->keyBaseId(key.get()) != EVP_PKEY_ED25519)
        return false;
    const MappedFile file(path);
    if (!file.Data())
        return false;
    std::unique_ptr<EVP_MD_CTX, CtxDeleter> ctx(api->contextNew());
    // The digest stays null because Ed25519 does its own hashing. It also takes the message in one
    // piece, which is why the file is mapped whole instead of being fed in blocks.
    if (!ctx || api->verifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means a match; OpenSSL reports a mismatch as 0 and other errors may be negative,
    // which a plain truth test would accept.
    return api->verify(ctx.get(), signature, kSignatureBytes, file.Data(), file.Size()) == 1;
}

} // namespace AppUpdate
