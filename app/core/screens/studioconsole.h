#pragma once
// The console's home screen: the frame (top bar, then the notices or the
// session gate with the section navigator) and the stack of pushed section
// pages above it. Owns the console state for the whole run.

#include <memory>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "adminsection.h"
#include "layoutwidth.h"

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class MessageBarHost;
class SectionNavigator;
class SectionPage;
class SectionPageRecord;
class StudioConsoleState;
class StudioTopBar;

class StudioConsole final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(StudioConsole)

public:
  static constexpr int kWideMinWidth = kWideLayoutMinWidth;
  static constexpr int kFrameMargin = 24;
  static constexpr int kTopBarGap = 24;
  static constexpr int kNoticeGap = 18;

  explicit StudioConsole(bool cloudReady, QWidget* parent = nullptr);
  ~StudioConsole() override;

  bool cloudReady() const { return m_cloudReady; }
  StudioConsoleState& state() const { return *m_state; }
  bool wide() const { return m_wide; }

  // Pushes the page of `section` and answers its record; ignored (null) when
  // the navigator's session is a moderator's and the section is not theirs.
  std::shared_ptr<SectionPageRecord> openSection(AdminSection section);
  // Closes the page on top of the stack (as its back control does).
  void closeSection();

  StudioTopBar* topBar() const { return m_topBar; }
  // The navigator the session gate built last, or null.
  SectionNavigator* navigator() const;
  // The page on top, or null when the frame shows.
  SectionPage* currentPage() const;
  QWidget* frame() const { return m_frame; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  QWidget* buildFrame();
  void closePage(SectionPage* page, const std::shared_ptr<SectionPageRecord>& record);

  bool m_cloudReady;
  std::unique_ptr<StudioConsoleState> m_state;
  QStackedWidget* m_pages = nullptr;
  QWidget* m_frame = nullptr;
  QScrollArea* m_frameScroll = nullptr;
  StudioTopBar* m_topBar = nullptr;
  QPointer<SectionNavigator> m_navigator;
  bool m_wide = false;
};

}  // namespace velmora
