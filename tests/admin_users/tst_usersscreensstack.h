#pragma once

#include <memory>

#include <QtCore/QObject>
#include <QtCore/QStringList>

#include "firestoreclient.h"
#include "sectionpage.h"
#include "usersstack.h"

namespace velmora {
class SectionPage;
class UsersPanel;
}

class TestUsersScreensStack : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void cleanup();
  void rosterViewStates();
  void refusedOrMissingListShowsTheEmptyText();
  void panelListsTheNewest200AndFilters();
  void blockAndUnblockThroughTheCard();
  void failedBlockShowsTheSaveFailureText();
  void blockOfAnAccountDeletedMeanwhile();
  void removeDeviceThroughTheTile();

private:
  // The users section page with a panel over the administrator's database.
  velmora::UsersPanel* openPanel(int width = 1280, int height = 900);
  // A far-future lastSeenAt, so the account is among the newest 200.
  QString seedListedAccount(const QString& name, const cloud::Value& fields, qint64 ageSeconds = 0);

  userstest::StackSession m_session;
  std::unique_ptr<cloud::FirestoreClient> m_writer;
  QStringList m_written;
  std::unique_ptr<velmora::SectionPage> m_page;
  qint64 m_futureMicros = 0;
};
