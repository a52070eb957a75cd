#pragma once
// Plug-in loading and plug-in commands.
//
// A plug-in is a shared library (*.so) in <install>/plugins or <user>/plugins. It exports
//   uint32_t CorePluginABIVersion(void)   must return BN_CURRENT_CORE_ABI_VERSION
//   bool CorePluginInit(void)             registers its commands; false reports a failed start
// with C linkage. A library that cannot be loaded, lacks an entry point or reports another ABI
// version is refused with a message in the host log; its CorePluginInit never runs.
#include "binaryninjacore/base.h"

BN_BEGIN_DECLS

// For a plug-in's CorePluginABIVersion and CorePluginInit: exported whatever the plug-in's
// visibility preset.
#define BINARYNINJAPLUGIN __attribute__((visibility("default")))

// Loads the plug-ins of the install directory and, when allowed, of the user directory, each
// directory in file-name order. Each directory is loaded at most once per process.
BINARYNINJACOREAPI void BNInitPlugins(bool allow_user_plugins);
// Paths of the plug-ins that were initialised, in load order (free with BNFreeStringList).
BINARYNINJACOREAPI char** BNGetLoadedPlugins(size_t* count);
// The folders BNInitPlugins looks in for plug-ins, in the order it loads them: <install>/plugins,
// then (when user plug-ins are allowed) <user>/plugins, as the host's settings give them now
// (free with BNFreeStringList). A folder is listed whether or not it exists.
BINARYNINJACOREAPI char** BNGetPluginDirectories(bool allow_user_plugins, size_t* count);
// Ends the core's work: the plug-in commands are dropped. Loaded libraries stay mapped, since
// objects of theirs may still be alive until the process ends.
BINARYNINJACOREAPI void BNShutdown(void);

// A command's action returns false when it failed. Neither callback may throw; the core guards
// against it anyway.
typedef bool (*BNPluginCommandAction)(void* context, BNBinaryView* view);
typedef bool (*BNPluginCommandIsValid)(void* context, BNBinaryView* view);

// Registers a command; `is_valid` may be null (valid for every view). The name may carry menu
// separators ('\'). A second command of the same name is added after the first; running by name
// picks the first.
BINARYNINJACOREAPI void BNRegisterPluginCommand(const char* name, const char* description,
                                                BNPluginCommandAction action,
                                                BNPluginCommandIsValid is_valid, void* context);

typedef struct BNPluginCommandInfo {
  char* name;
  char* description;
  BNPluginCommandAction action;
  BNPluginCommandIsValid is_valid;
  void* context;
} BNPluginCommandInfo;

// Every registered command in registration order (free with BNFreePluginCommandList).
BINARYNINJACOREAPI BNPluginCommandInfo* BNGetAllPluginCommands(size_t* count);
// The commands valid for `view`.
BINARYNINJACOREAPI BNPluginCommandInfo* BNGetValidPluginCommands(BNBinaryView* view, size_t* count);
BINARYNINJACOREAPI void BNFreePluginCommandList(BNPluginCommandInfo* commands, size_t count);

typedef enum BNPluginCommandResult {
  PluginCommandSucceeded = 0,
  PluginCommandNotFound = 1,
  PluginCommandNotValid = 2,  // its validity callback refused the view
  PluginCommandFailed = 3,    // the action reported failure or threw
} BNPluginCommandResult;

// Runs the first command called `name` on `view` on the calling thread.
BINARYNINJACOREAPI BNPluginCommandResult BNExecutePluginCommand(BNBinaryView* view, const char* name);

BN_END_DECLS
