// The three C exports of libRavoE.so and the function types of the call protocol. A caller loads
// the library by name, hands its event callback to g_InitFunc and gets the forward function back;
// every command is then one call of the forward function (name and parameter text in, reply text
// out). g_CallForwardProxyFunc is the same look-up for callers that cannot share std::string; its
// reply array is released with g_DeleteCharArrayOnDll.
#pragma once
#include <cstdint>
#include <string>

// The caller's event callback: (event name, event text) -> an answer the library ignores.
using RavoEBackwardProxyFunc = std::string (*)(const std::string& strName, const std::string& strText);
// The forward function that g_InitFunc hands out: (command name, parameter text) -> reply text.
using RavoEForwardProxyFunc = std::string (*)(const std::string& strCommand, const std::string& strParam);

#define RAVOE_EXPORT extern "C" __attribute__((visibility("default")))

// Stores the callback (replacing an earlier one; null drops events) and writes the forward
// function's address through ppfnForward (when not null).
RAVOE_EXPORT void g_InitFunc(RavoEBackwardProxyFunc pfnCallback, RavoEForwardProxyFunc* ppfnForward);
// Runs the command on exactly ullParamBytes bytes of parameter text. For a reply of n > 0 bytes
// a new array of n bytes (no terminating zero) is stored through ppReply and n is returned; an
// unknown command, an empty reply or a failure returns 0 and leaves *ppReply as it was.
RAVOE_EXPORT std::int64_t g_CallForwardProxyFunc(const char* pszCommand, const char* pParam,
                                                 std::uint64_t ullParamBytes, char** ppReply);
// Releases an array returned by g_CallForwardProxyFunc.
RAVOE_EXPORT void g_DeleteCharArrayOnDll(char* pArray);

// Types of the exports, for dlsym.
using PFN_g_InitFunc = void (*)(RavoEBackwardProxyFunc, RavoEForwardProxyFunc*);
using PFN_g_CallForwardProxyFunc = std::int64_t (*)(const char*, const char*, std::uint64_t, char**);
using PFN_g_DeleteCharArrayOnDll = void (*)(char*);
