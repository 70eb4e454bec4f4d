#pragma once

// Package trust: a downloaded package is accepted only when a detached
// Ed25519 signature over all its bytes verifies against one public key, the
// one built into the program. Any other signer is refused.

#include <string>

namespace AppUpdate {

// The program's public key (PEM, SubjectPublicKeyInfo).
const std::string& BuiltInPublicKeyPem();

// `signatureBase64` is the 64-byte signature in base64. False for a missing
// or malformed signature, a key that is not an Ed25519 public key, a file
// that cannot be read, or bytes the signature does not cover.
bool VerifyPackageSignature(const std::string& path, const std::string& signatureBase64,
                            const std::string& publicKeyPem);

} // namespace AppUpdate
