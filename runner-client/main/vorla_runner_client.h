/* The runner client library: the application's only door to the runner.
 *
 * Every runner operation is one call of vorla_runner_call with a JSON gateway request
 * {"endpoint": text, "operation": text, "body": base64 text}; the answer is a JSON gateway
 * reply. The library never calls back and never fails across this interface: every outcome,
 * failures included, is a reply. */
#ifndef VORLA_RUNNER_CLIENT_H
#define VORLA_RUNNER_CLIENT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Runs one gateway request (`length` bytes of UTF-8 JSON, read only, still the caller's).
 * Returns a NUL-terminated reply, never NULL; give it back with vorla_runner_free. */
char* vorla_runner_call(const char* request, uint64_t length);

/* Sets the folder of the approved-release list's cache file; NULL does nothing, the empty
 * text turns the cache off. May be called at any time, more than once. */
void vorla_runner_configure(const char* directory);

/* Releases a reply returned by vorla_runner_call. */
void vorla_runner_free(char* reply);

#ifdef __cplusplus
}
#endif

#endif
