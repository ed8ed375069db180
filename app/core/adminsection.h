#pragma once
// The console's sections, in the order the navigator lists them.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>

#include "studioclient.h"  // AdminStaffRole

namespace velmora {

enum class AdminSection { media, ongoing, moderators, genres, ads, notifications, updates, users, settings };

struct AdminSectionInfo {
  QString title;
  QString subtitle;
  // Name of the section's glyph in the material icon font (materialicons.h).
  QString iconName;
  // The glyph points in the reading direction and is mirrored in right-to-left text.
  bool iconMirroredInRtl = false;
  bool moderatorAllowed = false;
};

// Every section, in order.
const QList<AdminSection>& allAdminSections();
const AdminSectionInfo& adminSectionInfo(AdminSection section);

// "_AdminSection.media" and so on.
QString toString(AdminSection section);

// The sections a role may see: all of them unless the role is moderator, then
// only those with moderatorAllowed.
QList<AdminSection> visibleSections(std::optional<AdminStaffRole> role);
bool mayOpenSection(std::optional<AdminStaffRole> role, AdminSection section);

}  // namespace velmora
