#pragma once
// The root certificates that the Listen channel's TLS trusts: the ones the
// kit's REST requests trust, read once for the process.
//
// Linux: Qt's REST requests (OpenSSL) look a server's issuer up by its
// subject's hash link in the system's certificate folders
// (/etc/ssl/certs/<hash>.<n>); gRPC needs the roots as one text. The roots
// handed to it are exactly the certificates those links name, each once: a
// root present only as a bundle entry or a *.pem without its link is
// trusted by neither, a link without a *.pem by both.
//
// Windows: REST goes through Schannel, which verifies against the system's
// ROOT store; Windows may add a root to that store the first time a chain
// needs it. The channel gets the ROOT store as it is when the first stream
// opens, which is after sign-in, whose requests to Google's services
// Schannel has verified by then (and so brought their root into the store).

#include <string>

#include <QtCore/QStringList>

namespace cloud {

// PEM text of every root, each once; read on the first call.
const std::string& listenRootCertificates();

// The certificates named by hash links in `folders` (<8 hex digits>.<n>,
// naming a certificate whose subject has that hash), each once, as PEM
// text. Linux only.
std::string hashLinkedCertificates(const QStringList& folders);

}  // namespace cloud
