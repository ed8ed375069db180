/*
 * Keeps one process-wide map from body kind to builder function, filled by registerSectionBody,
 * often from static SectionBodyRegistration objects. sectionBodyBuilder reads it, and
 * sectionBodyKindOf maps a section to the kind looked up.
 */
#include "sectionbodies.h"

#include <map>

namespace velmora {

namespace {

std::map<SectionBodyKind, SectionBodyBuilder>& registry() {
  // A function-local static is built on first use, so registrations running from other files'
  // static initialisers never meet an unconstructed map.
  static std::map<SectionBodyKind, SectionBodyBuilder> builders;
  return builders;
}

}  // namespace

std::function<void()> SectionBodyContext::afterChange(std::function<void()> work) const {
  // Copies of work and refresh are captured, so the action stays callable after this context is
  // gone.
  return [work = std::move(work), refresh = refresh] {
    if (work) work();
    if (refresh) refresh({});
  };
}

void registerSectionBody(SectionBodyKind kind, SectionBodyBuilder builder) {
  if (builder) {
    // A later registration for the same kind overwrites the earlier one.
    registry()[kind] = std::move(builder);
  } else {
    registry().erase(kind);
  }
}

SectionBodyBuilder sectionBodyBuilder(SectionBodyKind kind) {
  const auto it = registry().find(kind);
  return it == registry().end() ? SectionBodyBuilder() : it->second;
}

SectionBodyKind sectionBodyKindOf(AdminSection section) {
  switch (section) {
    case AdminSection::media:
    case AdminSection::ongoing:
      return SectionBodyKind::mediaEditor;
    case AdminSection::moderators:
      return SectionBodyKind::moderators;
    case AdminSection::genres:
      return SectionBodyKind::genres;
    case AdminSection::ads:
      return SectionBodyKind::ads;
    case AdminSection::notifications:
      return SectionBodyKind::notifications;
    case AdminSection::updates:
      return SectionBodyKind::updates;
    case AdminSection::users:
      return SectionBodyKind::users;
    case AdminSection::settings:
      return SectionBodyKind::settings;
  }
  // Reached only for a value outside the enumerators.
  return SectionBodyKind::settings;
}

}  // namespace velmora
