#pragma once
// The media section page as the console builds it: a section page whose body
// is a staff session scope around the section body host, refreshed through
// the page's own record. The media editor comes from its registration.

#include <memory>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include "app/core/screens/consolesectionswitch.h"
#include "app/core/screens/messagebarhost.h"
#include "app/core/screens/sectionbodyhost.h"
#include "app/core/screens/sectionpage.h"
#include "app/core/screens/staffsessionscope.h"
#include "app/core/sectionpagerecord.h"
#include "app/core/studioconsolestate.h"
#include "app/media/screens/mediaeditorform.h"

namespace editortest {

struct EditorPage {
  explicit EditorPage(std::shared_ptr<cloud::User> user, int width = 1280, int height = 900,
                      velmora::AdminSection section = velmora::AdminSection::media)
      : record(std::make_shared<velmora::SectionPageRecord>(&state)) {
    scope = new velmora::StaffSessionScope(velmora::AdminStaffRole::administrator, std::move(user));
    host = new velmora::SectionBodyHost(&state, section, velmora::SectionPageRecord::bind(record), scope);
    scope->setChild(host);
    page = std::make_unique<velmora::SectionPage>(section, scope);
    page->resize(width, height);
    page->show();
    settle();
  }

  static void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  velmora::MediaEditorForm* form() const {
    return host->currentSwitch() ? host->currentSwitch()->findChild<velmora::MediaEditorForm*>() : nullptr;
  }
  velmora::SectionBodyContext context() const { return host->currentSwitch()->bodyContext(); }
  velmora::MessageBarHost* messages() const { return page->messageBarHost(); }
  // The bar showing now and those waiting behind it.
  QStringList shownMessages() const {
    QStringList texts;
    if (!messages()->currentText().isEmpty()) texts << messages()->currentText();
    return texts + messages()->queuedTexts();
  }

  velmora::StudioConsoleState state{true};
  std::shared_ptr<velmora::SectionPageRecord> record;
  velmora::StaffSessionScope* scope = nullptr;
  velmora::SectionBodyHost* host = nullptr;
  std::unique_ptr<velmora::SectionPage> page;
};

inline QString outputPath(const QString& fileName) {
  QString dir = qEnvironmentVariable("VELMORA_TEST_OUTPUT_DIR");
  if (dir.isEmpty()) dir = QDir::tempPath();
  QDir().mkpath(dir);
  return QDir(dir).absoluteFilePath(fileName);
}

}  // namespace editortest
