#pragma once

// A signing key made for one test: the tests never hold the release key.

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <string>

namespace testsupport {

struct TestKeyPair
{
    explicit TestKeyPair(const char* type = "ED25519") : key(EVP_PKEY_Q_keygen(nullptr, nullptr, type)) {}
    TestKeyPair(const char* type, const char* curve) : key(EVP_PKEY_Q_keygen(nullptr, nullptr, type, curve)) {}
    ~TestKeyPair() { EVP_PKEY_free(key); }
    TestKeyPair(const TestKeyPair&) = delete;
    TestKeyPair& operator=(const TestKeyPair&) = delete;

    std::string PublicPem() const
    {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, key);
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        std::string s(data, std::size_t(n));
        BIO_free(bio);
        return s;
    }
    // The detached signature over `bytes`, base64 as a feed carries it.
    std::string Sign(const std::string& bytes) const
    {
        unsigned char sig[64];
        std::size_t len = sizeof sig;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        EVP_MD_CTX_free(ctx);
        unsigned char b64[100];
        return std::string(reinterpret_cast<char*>(b64), std::size_t(EVP_EncodeBlock(b64, sig, int(len))));
    }

    EVP_PKEY* key;
};

} // namespace testsupport
