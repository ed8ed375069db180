/*
 * Describes the console's sections through one fixed table that pairs each AdminSection with its
 * key text and display info; every lookup indexes that table by the enumerator's value, while the
 * ordered list and the role filter walk it row by row, and the moderator check reads each row's
 * last flag.
 */
#include "adminsection.h"

#include <array>

namespace velmora {

namespace {

// One row of the table; `section` repeats the key so the ordered list can be built from the rows
// alone.
struct Entry {
  AdminSection section;
  const char* name;
  AdminSectionInfo info;
};

const std::array<Entry, 9>& entries() {
  // Rows must stay in the enum's declaration order: entryOf indexes by the enumerator's number, so
  // media is row 0 and settings row 8, and a reordered row would hand out another section's info.
  static const std::array<Entry, 9> table{{
      {AdminSection::media, "media",
       {QStringLiteral("Media"), QStringLiteral("Add movies, series episodes, posters, and Telegram links."),
        QStringLiteral("video_library"), false, true}},
      {AdminSection::ongoing, "ongoing",
       {QStringLiteral("Ongoing Series"), QStringLiteral("Find and update currently running series."),
        QStringLiteral("live_tv"), false, true}},
      {AdminSection::moderators, "moderators",
       {QStringLiteral("Moderators"), QStringLiteral("Assign and revoke media-only staff access."),
        QStringLiteral("admin_panel_settings"), false, false}},
      {AdminSection::genres, "genres",
       {QStringLiteral("Genre Order"), QStringLiteral("Arrange user app sections and hide or show genres."),
        QStringLiteral("sort"), true, false}},
      {AdminSection::ads, "ads",
       {QStringLiteral("Ads"), QStringLiteral("Create and edit banners shown in the user app."),
        QStringLiteral("campaign"), false, false}},
      {AdminSection::notifications, "notifications",
       {QStringLiteral("Notifications"), QStringLiteral("Announce a movie or update with a name and poster."),
        QStringLiteral("notifications_active"), false, false}},
      {AdminSection::updates, "updates",
       {QStringLiteral("App Update"), QStringLiteral("Set user app version, release notes, and APK download link."),
        QStringLiteral("system_update"), false, false}},
      {AdminSection::users, "users",
       {QStringLiteral("Users"), QStringLiteral("View free, premium, and blocked users."), QStringLiteral("people"),
        false, false}},
      {AdminSection::settings, "settings",
       {QStringLiteral("Settings"), QStringLiteral("Set Telethon server, cache URL, bot token, and session."),
        QStringLiteral("settings"), false, false}},
  }};
  return table;
}

// Precondition: `section` is one of the nine enumerators, since its number is used directly as the
// array index.
const Entry& entryOf(AdminSection section) { return entries()[static_cast<std::size_t>(section)]; }

}  // namespace

const QList<AdminSection>& allAdminSections() {
  static const QList<AdminSection> all = [] {
    QList<AdminSection> list;
    for (const Entry& entry : entries()) list.append(entry.section);
    return list;
  }();
  return all;
}

const AdminSectionInfo& adminSectionInfo(AdminSection section) { return entryOf(section).info; }

QString toString(AdminSection section) {
  return QStringLiteral("_AdminSection.") + QLatin1String(entryOf(section).name);
}

// Keeps the table's order; for a moderator only Media and Ongoing Series pass, giving two
// sections.
QList<AdminSection> visibleSections(std::optional<AdminStaffRole> role) {
  QList<AdminSection> visible;
  for (AdminSection section : allAdminSections()) {
    if (mayOpenSection(role, section)) visible.append(section);
  }
  return visible;
}

// An empty role compares unequal to moderator, so no role, like any role other than moderator,
// opens every section.
bool mayOpenSection(std::optional<AdminStaffRole> role, AdminSection section) {
  return role != AdminStaffRole::moderator || adminSectionInfo(section).moderatorAllowed;
}

}  // namespace velmora
