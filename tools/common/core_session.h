#pragma once
// The core's lifetime in a program and the view it works on, released in the right order on every
// way out of main: objects made from the view first, then the view's file, then the core.
//
//   tools::CoreSession core;                 // starts the core (user plug-ins allowed)
//   tools::OpenedView view(path, false);     // the file is closed when `view` goes
//   auto analyzer = ...;                     // declared last, so destroyed first
#include <string>

#include "binaryninjaapi.h"

namespace tools {

class CoreSession {
public:
  CoreSession();
  ~CoreSession();
  CoreSession(const CoreSession&) = delete;
  CoreSession& operator=(const CoreSession&) = delete;
};

class OpenedView {
public:
  // Loads `path` with the options "{}"; `update_analysis` asks the core to analyse it while
  // loading. Empty when the core returned no view.
  OpenedView(const std::string& path, bool update_analysis);
  ~OpenedView();
  OpenedView(const OpenedView&) = delete;
  OpenedView& operator=(const OpenedView&) = delete;

  explicit operator bool() const { return view_ != nullptr; }
  BinaryNinja::BinaryView& operator*() const { return *view_; }
  BinaryNinja::BinaryView* operator->() const { return view_.GetPtr(); }
  BinaryNinja::BinaryView* get() const { return view_.GetPtr(); }

private:
  BinaryNinja::Ref<BinaryNinja::BinaryView> view_;
};

}  // namespace tools
