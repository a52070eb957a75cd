/*
 * Core start-up and shutdown follow the CoreSession's lifetime, and closing the view's file
 * follows the OpenedView's lifetime.
 */
#include "core_session.h"

namespace tools {

CoreSession::CoreSession() { BNInitPlugins(true); }
CoreSession::~CoreSession() { BNShutdown(); }

OpenedView::OpenedView(const std::string& path, bool update_analysis)
    : view_(BinaryNinja::Load(path, update_analysis, "{}", {})) {}

OpenedView::~OpenedView() {
  if (view_) BNCloseFile(view_->GetFile()->GetObject());
}

}  // namespace tools
