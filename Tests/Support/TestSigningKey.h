#pragma once

#include <QByteArray>

#include <openssl/evp.h>

#include <memory>

/// A fresh Ed25519 key pair, for signing test feeds (link OpenSSL::Crypto).
class TestSigningKey {
public:
    TestSigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}

    /// The raw 32-byte public key.
    QByteArray publicKey() const {
        QByteArray raw(32, '\0');
        size_t length = static_cast<size_t>(raw.size());
        if (!key_ ||
            EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &length) != 1)
            return {};
        return raw;
    }

    /// The public key as base64 text, as a build is configured with it.
    QString publicKeyText() const { return QString::fromLatin1(publicKey().toBase64()); }

    /// The base64 text of the detached signature of `message`, followed by a line break as a file would hold it.
    QByteArray sign(const QByteArray& message) const {
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        QByteArray signature(64, '\0');
        size_t length = static_cast<size_t>(signature.size());
        if (!key_ || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
            EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                           reinterpret_cast<const unsigned char*>(message.data()),
                           static_cast<size_t>(message.size())) != 1)
            return {};
        return signature.toBase64() + '\n';
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};
