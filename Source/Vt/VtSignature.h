// Detached signatures of downloaded files: a file checked against the
// signature "openssl dgst -sha256 -sign KEY -out FILE.sig FILE" makes, with
// the signer's public key in PEM form ("PUBLIC KEY", RSA or EC).
#pragma once

#include <string>

// Whether Signature (the raw bytes of the .sig file) is FileName's signature
// by the key PublicKeyPEM. False with Error saying why: no key, a key that
// cannot be read, an empty signature, a file that cannot be read, or a
// signature that does not match.
bool VtVerifyFileSignature(const std::string& FileName, const std::string& Signature,
                           const std::string& PublicKeyPEM, std::string& Error);
