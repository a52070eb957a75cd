#include "binaryninjaapi/plugins.h"

#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "binaryninjaapi.h"
#include "core_strings.h"

namespace BinaryNinja {

namespace {

struct CommandCallbacks {
  std::string name;
  PluginCommand::Action action;
  PluginCommand::Validity is_valid;
};

void log_failure(const std::string& name, const char* what) {
  std::string text = "Plug-in command '" + name + "' raised an exception: " + what;
  BNLog(0, ErrorLog, text.c_str());
}

Ref<BinaryView> wrap_view(BNBinaryView* view) {
  return view ? new BinaryView(BNNewViewReference(view)) : nullptr;
}

bool run_action(void* context, BNBinaryView* view) {
  auto* c = static_cast<CommandCallbacks*>(context);
  try {
    Ref<BinaryView> v = wrap_view(view);
    c->action(v.GetPtr());
    return true;
  } catch (const std::exception& e) {
    log_failure(c->name, e.what());
  } catch (...) {
    log_failure(c->name, "unknown exception");
  }
  return false;
}

bool run_is_valid(void* context, BNBinaryView* view) {
  auto* c = static_cast<CommandCallbacks*>(context);
  try {
    Ref<BinaryView> v = wrap_view(view);
    return c->is_valid(v.GetPtr());
  } catch (const std::exception& e) {
    log_failure(c->name, e.what());
  } catch (...) {
    log_failure(c->name, "unknown exception");
  }
  return false;
}

// The callbacks of every command this deliverable registered. They outlive the core's command
// table (which the core may clear at shutdown) and are released when the deliverable is unloaded.
struct CallbackStore {
  std::mutex lock;
  std::vector<std::unique_ptr<CommandCallbacks>> callbacks;
};

CallbackStore& callback_store() {
  static CallbackStore store;
  return store;
}

void register_command(const std::string& name, const std::string& description, const PluginCommand::Action& action,
                      const PluginCommand::Validity& is_valid) {
  CommandCallbacks* callbacks = nullptr;
  {
    auto& store = callback_store();
    std::lock_guard g(store.lock);
    store.callbacks.push_back(std::make_unique<CommandCallbacks>(CommandCallbacks{name, action, is_valid}));
    callbacks = store.callbacks.back().get();
  }
  BNRegisterPluginCommand(name.c_str(), description.c_str(), run_action, is_valid ? run_is_valid : nullptr,
                          callbacks);
}

std::vector<PluginCommand> take_list(BNPluginCommandInfo* list, size_t count) {
  std::vector<PluginCommand> out;
  for (size_t i = 0; list && i < count; ++i) out.emplace_back(list[i]);
  BNFreePluginCommandList(list, count);
  return out;
}

}  // namespace

PluginCommand::PluginCommand(const BNPluginCommandInfo& info)
    : name_(info.name ? info.name : ""),
      description_(info.description ? info.description : ""),
      action_(info.action),
      is_valid_(info.is_valid),
      context_(info.context) {}

void PluginCommand::Register(const std::string& name, const std::string& description, const Action& action) {
  register_command(name, description, action, nullptr);
}

void PluginCommand::Register(const std::string& name, const std::string& description, const Action& action,
                             const Validity& is_valid) {
  register_command(name, description, action, is_valid);
}

std::vector<PluginCommand> PluginCommand::GetList() {
  size_t count = 0;
  BNPluginCommandInfo* list = BNGetAllPluginCommands(&count);
  return take_list(list, count);
}

std::vector<PluginCommand> PluginCommand::GetValidList(BinaryView* view) {
  size_t count = 0;
  BNPluginCommandInfo* list = BNGetValidPluginCommands(view ? view->GetObject() : nullptr, &count);
  return take_list(list, count);
}

bool PluginCommand::IsValid(BinaryView* view) const {
  return !is_valid_ || is_valid_(context_, view ? view->GetObject() : nullptr);
}

bool PluginCommand::Execute(BinaryView* view) const {
  if (!action_ || !IsValid(view)) return false;
  return action_(context_, view ? view->GetObject() : nullptr);
}

BNPluginCommandResult ExecutePluginCommand(BinaryView* view, const std::string& name) {
  return BNExecutePluginCommand(view ? view->GetObject() : nullptr, name.c_str());
}

void InitPlugins(bool allow_user_plugins) { BNInitPlugins(allow_user_plugins); }
void Shutdown() { BNShutdown(); }

std::vector<std::string> GetPluginDirectories(bool allow_user_plugins) {
  size_t count = 0;
  char** folders = BNGetPluginDirectories(allow_user_plugins, &count);
  return detail::take_string_list(folders, count);
}

}  // namespace BinaryNinja
