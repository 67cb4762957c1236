/*
 * Verifies Ed25519 detached signatures with OpenSSL. Keys and signatures arrive as base64, are
 * strictly decoded and size-checked, then the raw key is loaded and the message checked in one
 * pass.
 */
#include "FeedSignature.h"

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr qsizetype publicKeySize = 32;
constexpr qsizetype signatureSize = 64;

// Trims surrounding white space, aborts on any non-base64 character and demands exactly `size`
// bytes; e.g. 44 characters decode to the 32 bytes of a key, 88 to a signature.
std::optional<QByteArray> strictBase64(const QByteArray& text, qsizetype size) {
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        text.trimmed(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

std::optional<QByteArray> decodeEd25519PublicKey(const QString& base64) {
    // Characters outside Latin-1 become '?', which is not base64 and so fails.
    return strictBase64(base64.toLatin1(), publicKeySize);
}

bool verifyEd25519Signature(const QByteArray& message, const QByteArray& signatureText, const QByteArray& publicKey) {
    const std::optional<QByteArray> signature = strictBase64(signatureText, signatureSize);
    if (!signature || publicKey.size() != publicKeySize)
        return false;
    // Both objects are freed through their unique_ptr on every return path.
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
                                    static_cast<size_t>(publicKey.size())),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !context)
        return false;
    // Ed25519 signs the message itself, so no digest is named.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means valid; 0 for a mismatch and negative values for errors both give false.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                            static_cast<size_t>(signature->size()),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            static_cast<size_t>(message.size())) == 1;
}
