// Package trust: only a signature by the one expected key over exactly the
// package's bytes is accepted.

#include "core/updates/PackageSignature.h"
#include "support/TempDir.h"
#include "support/TestKeyPair.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>

using namespace AppUpdate;

namespace {

using KeyPair = testsupport::TestKeyPair;

} // namespace

// One row passes plainly and one with a line break in its signature; the others spoil the file,
// the signature or the key, so a failure names the check that broke.
TEST(PackageSignature, OnlyTheExpectedKeyOverTheseBytes)
{
    testsupport::TempDir dir;
    std::string bytes = "PK\x03\x04";
    // Since 7 is odd, the bytes run through all 256 values, zeros and line ends included, which is
    // why the files are written in binary mode.
    for (int i = 0; i < 5000; ++i)
        bytes += char(i * 7);
    const std::string path = dir.File("package.zip");
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is verified.
    std::ofstream(path, std::ios::binary) << bytes;
    std::string flipped = bytes;
    // Flips a single bit and keeps the length, so only the contents can give it away.
    flipped[2500] ^= 0x01;
    const std::string flippedPath = dir.File("flipped.zip");
    std::ofstream(flippedPath, std::ios::binary) << flipped;
    const std::string emptyPath = dir.File("empty.zip");
    std::ofstream(emptyPath, std::ios::binary).flush();

    const KeyPair key, other;
    const KeyPair ec("EC", "P-256");
    const std::string good = key.Sign(bytes);
    std::string badSig = good;
    // The replacement always differs from the old character and is still valid base64, so this row
    // tests the signature check and not the decoding.
    badSig[10] = badSig[10] == 'A' ? 'B' : 'A';

    // The empty package carries a genuine signature over zero bytes, so it must be refused for
    // being empty.
    struct Case
    {
        const char* name;
        std::string path;
        std::string signature;
        std::string keyPem;
        bool ok;
    } cases[] = {
        {"good", path, good, key.PublicPem(), true},
        {"signature with line breaks", path, good.substr(0, 40) + "\n" + good.substr(40), key.PublicPem(), true},
        {"wrong key", path, good, other.PublicPem(), false},
        {"signed by another key", path, other.Sign(bytes), key.PublicPem(), false},
        {"one byte flipped in the package", flippedPath, good, key.PublicPem(), false},
        {"one character changed in the signature", path, badSig, key.PublicPem(), false},
        {"missing signature", path, "", key.PublicPem(), false},
        {"signature cut short", path, good.substr(0, 80), key.PublicPem(), false},
        {"not base64", path, std::string(86, '*') + "==", key.PublicPem(), false},
        {"no package file", dir.File("absent.zip"), good, key.PublicPem(), false},
        {"empty package", emptyPath, key.Sign(""), key.PublicPem(), false},
        {"key of another kind", path, good, ec.PublicPem(), false},
        {"no key", path, good, "", false},
        {"the built-in key did not sign it", path, good, BuiltInPublicKeyPem(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VerifyPackageSignature(c.path, c.signature, c.keyPem), c.ok) << c.name;
}

TEST(PackageSignature, BuiltInKeyIsAnEd25519PublicKey)
{
    const std::string& pem = BuiltInPublicKeyPem();
    // The BIO reads the string's own memory without copying it, so pem has to outlive it.
    BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(EVP_PKEY_get_base_id(key), EVP_PKEY_ED25519);
    EVP_PKEY_free(key);
    // The PEM reader skips blocks of other kinds, so a private key beside the public one would
    // show only in this search.
    EXPECT_EQ(pem.find("PRIVATE"), std::string::npos);
}
