/*
 * Two test fixtures that change process-wide state for their lifetime: RegistryFile points
 * VELMORA_REGISTRY_FILE at registry.reg in its own temporary folder and unsets it on destruction,
 * while StandardErrorCapture sends file descriptor 2 into a temporary file until text() or its
 * destructor puts the saved descriptor back.
 */
#pragma once
// Small fixtures shared by the host tests.

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace hosttesting {

inline constexpr const char* kPersonalizeSection =
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize]\n";

// A registry stand-in file with `body`; VELMORA_REGISTRY_FILE points at it.
class RegistryFile {
public:
  RegistryFile() { qputenv("VELMORA_REGISTRY_FILE", path().toLocal8Bit()); }
  ~RegistryFile() { qunsetenv("VELMORA_REGISTRY_FILE"); }
  QString path() const { return m_dir.filePath(QStringLiteral("registry.reg")); }
  void write(const QByteArray& body) const {
    QFile file(path());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(body);
  }

private:
  QTemporaryDir m_dir;
};

// Captures what is written to standard error while it lives.
class StandardErrorCapture {
public:
  StandardErrorCapture() {
    std::fflush(stderr);
    m_saved = dup(STDERR_FILENO);
    m_file = std::tmpfile();
    dup2(fileno(m_file), STDERR_FILENO);
  }
  ~StandardErrorCapture() { restore(); }
  // Restores first, so text() ends the capture and later output is not kept; then reads the file
  // from its start.
  QByteArray text() {
    restore();
    std::rewind(m_file);
    QByteArray out;
    char buffer[512];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) out.append(buffer, qsizetype(n));
    return out;
  }

private:
  // An m_saved of -1 marks a finished capture, so the destructor after text() does nothing; the
  // flush moves buffered output into the file first.
  void restore() {
    if (m_saved < 0) return;
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
    m_saved = -1;
  }
  int m_saved = -1;
  std::FILE* m_file = nullptr;
};

}  // namespace hosttesting
