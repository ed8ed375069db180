/*
 * Accepts loopback connections and gathers each socket's bytes until the header and the
 * Content-Length body have arrived. It then records the parsed request, takes the next scripted
 * step from the front of the queue and carries it out. With no step left it answers 500 with "{}".
 * Sockets are children of the server and are deleted on disconnect, and their buffer entry goes
 * with them.
 */
#include "scriptedserver.h"

#include <memory>

#include <QtCore/QList>
#include <QtCore/QTimer>

namespace testing {

ScriptedServer::ScriptedServer(QObject* parent) : QObject(parent) {
  // Any free port; host() reports whichever one was picked.
  m_server.listen(QHostAddress::LocalHost);
  connect(&m_server, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
      socket->setParent(this);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
      connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        socket->deleteLater();
      });
    }
  });
}

QString ScriptedServer::host() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

void ScriptedServer::serve(QTcpSocket* socket) {
  // operator[] creates an empty buffer on the first read from a socket.
  QByteArray& buffer = m_buffers[socket];
  buffer += socket->readAll();
  const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
  // Header not complete yet; the next readyRead calls again with more bytes.
  if (headerEnd < 0) return;

  Request request;
  const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  request.method = first.value(0);
  request.target = first.value(1);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    // Header names are lower-cased and values trimmed; a line with no colon, or one starting with
    // a colon, is skipped.
    if (colon > 0) request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
  }
  // Without a Content-Length header this is 0, so the request counts as complete at the end of its
  // header.
  const qsizetype length = request.headers.value("content-length").toLongLong();
  // The header ends at headerEnd and the body starts 4 bytes later: with headerEnd 100 and
  // Content-Length 10, the buffer must hold 114 bytes.
  if (buffer.size() - headerEnd - 4 < length) return;  // body still on its way
  request.body = buffer.mid(headerEnd + 4, length);
  m_buffers.remove(socket);
  m_requests.push_back(request);

  const Step step = m_steps.empty() ? Step{Action::Reply, 500, "application/json", "{}"} : m_steps.front();
  if (!m_steps.empty()) m_steps.pop_front();
  switch (step.action) {
    case Action::Close:
      socket->abort();
      return;
    case Action::Hang:
      return;
    case Action::Reply:
    case Action::Cut:
    case Action::Trickle: {
      // Cut and Trickle may declare a length other than what they send; Reply always declares its
      // body's true size.
      const qint64 length =
          step.action != Action::Reply && step.declaredLength >= 0 ? step.declaredLength : step.body.size();
      QByteArray answer = "HTTP/1.1 " + QByteArray::number(step.status) + " Scripted\r\n";
      answer += "Content-Type: " + step.contentType + "\r\n";
      answer += "Content-Length: " + QByteArray::number(length) + "\r\n";
      answer += "Connection: close\r\n\r\n";
      if (step.action == Action::Trickle) {
        socket->write(answer);
        // The timer is the socket's child, so it dies with the socket; the shared counter keeps
        // its place across ticks.
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = step.body] {
          if (*sent >= body.size()) {
            timer->stop();
            socket->disconnectFromHost();
            return;
          }
          // One byte per tick; the tick after the last byte stops the timer and closes the
          // connection.
          socket->write(body.mid((*sent)++, 1));
        });
        timer->start(step.trickleMs);
        return;
      }
      answer += step.body;
      socket->write(answer);
      socket->disconnectFromHost();
      return;
    }
  }
}

quint16 closedPort() {
  // Binds a free port and closes it again, so nothing listens there until someone else binds it.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

}  // namespace testing
