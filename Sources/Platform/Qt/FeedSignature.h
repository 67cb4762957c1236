#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/// The 32 bytes of an Ed25519 public key given as base64 text; nothing when the text is not one.
std::optional<QByteArray> decodeEd25519PublicKey(const QString& base64);

/// True when `signatureText` (the base64 of a 64-byte detached signature, white space around it allowed) is a valid
/// Ed25519 signature of exactly `message` under `publicKey` (32 bytes).
bool verifyEd25519Signature(const QByteArray& message, const QByteArray& signatureText, const QByteArray& publicKey);
