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

/* Replaces the built-in gateway settings (where the runner and the approved-release list are,
 * and whom they are trusted from) with `length` bytes of UTF-8 JSON, read only:
 *   {"runner_origin": "https://host[:port]", "list_origin": "https://host[:port]",
 *    "list_anchor": base64 key, "evidence_authority_key": base64 key, "list_ca_pem": PEM}
 * (keys: standard base64 of 32-byte Ed25519 public keys; PEM: the certificates the list
 * origin's chain is checked against). Taken once, before the first vorla_runner_call or
 * vorla_runner_configure, and only by builds configured for the local services; every build
 * has the function. Returns a NUL-terminated reply, never NULL: {} when taken, else
 * {"error": "unavailable" (this build takes none), "refused" (too late, or given before) or
 * "settings" (a field is wrong: the message names it), "message": text}. Give it back with
 * vorla_runner_free. */
char* vorla_runner_configure_gateway(const char* settings, uint64_t length);

/* Releases a reply returned by vorla_runner_call or vorla_runner_configure_gateway. */
void vorla_runner_free(char* reply);

#ifdef __cplusplus
}
#endif

#endif
