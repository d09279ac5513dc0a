/* The runner client library's built-in settings, shared with the application that shows them
 * (release links of the secure chain). Settings, not secrets: tests and builds may override
 * the library's values through its settings; the application never reads them from the
 * environment. */
#ifndef VORLA_RUNNER_DEFAULTS_H
#define VORLA_RUNNER_DEFAULTS_H

/* The runner host's origin. */
#define VORLA_RUNNER_DEFAULT_ORIGIN "https://runner.vorla.app"
/* The source repository (owner/name) the attested runner host must have been built from. */
#define VORLA_RUNNER_DEFAULT_HOST_REPOSITORY "vorla-app/runner-host"
/* The outside inference router's repository (owner/name). */
#define VORLA_RUNNER_DEFAULT_ROUTER_REPOSITORY "vorla-inference/router"
/* The origin of the signed approved-release list. */
#define VORLA_RUNNER_DEFAULT_LIST_ORIGIN "https://vorla.app"

#endif
