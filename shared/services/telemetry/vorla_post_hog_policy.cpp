/*
 * Builds the allow-lists that decide what analytics may send, and hands them over as one policy
 * object. The fixed lists live in a lazily built, read-only table shared by the metadata and
 * policy functions, so whichever runs first pays for building it. The policy splits the permitted
 * property keys in two: three keys whose text must come from a closed set of values, and the rest,
 * which are passed on as token keys. Facts about this machine are read at call time and are not
 * kept in the table. User ids are judged by their shape alone.
 */
#include "shared/services/telemetry/vorla_post_hog_policy.hpp"

#include <array>
#include <map>

#include "shared/desktop/app_facts.hpp"
#include "shared/inference/catalogue/model_variant.hpp"

namespace vorla::services {

namespace {

// These three spellings must match their entries in the key list in tables(). If one differed, the
// erase in vorlaPostHogPolicy would find nothing and the listed key would stay a token key, while
// its closed set of values was filed under another name.
const char* const kModelDisplayName = "model_display_name";
const char* const kLocalModelDisplayName = "local_model_display_name";
const char* const kOsVersion = "os_version";

// Filled once inside tables() and reached afterwards through a const reference, so concurrent
// readers need no lock.
struct Tables {
  std::set<std::string> events;
  std::set<std::string> keys;
  std::set<std::string> modelDisplayNames;
};

const Tables& tables() {
  // The initializer of a function-local static runs once even when several threads arrive
  // together; the others wait for it. If it throws, nothing is kept and the next call builds
  // again.
  static const Tables built = [] {
    Tables t;
    t.events = {
    "$ai_generation", "$ai_metric", "agent_conversation_opened", "agent_link_approved",
    "agent_link_code_submitted", "agent_link_declined", "agent_link_failed", "agent_link_started",
    "agent_spaces_changed", "agent_unlinked", "agents_pane_opened", "app_backgrounded", "app_foregrounded",
    "app_opened", "auth_operation_failed", "auth_session_restore", "auth_session_transition", "breadcrumb",
    "connector_operation", "host_setup_failed", "hosted_reply_failed", "hosted_tool_failed",
    "local_generation_failed", "local_model_state_transition", "local_model_timing", "local_model_memory",
    "local_response_rated", "local_response_reported", "model_setup_action", "onboarding_account_action",
    "onboarding_step_back", "onboarding_step_completed", "onboarding_step_viewed",
    "web_search_acquisition_failed", "web_search_retrieval", "web_search_storage_failed",
    "sync_bootstrap_restarted", "sync_conversation_rejected", "tool_availability_snapshot", "tool_execution",
    };
    // One flat list serves all events, so a key is not tied to the event that carries it. A key
    // added here becomes a token key by default; to hold it to a closed set of values, it also
    // needs an entry in stringValues and in the erase loop of vorlaPostHogPolicy.
    t.keys = {
    "memory_phase", "available_memory_bytes", "physical_memory_bytes", "physical_footprint_bytes",
    "requested_context_tokens", "actual_context_tokens", "recovery_context_tokens", "$ai_generation_id",
    "$ai_metric_name", "$ai_metric_value", "$ai_model", "$ai_output_tokens", "$ai_provider", "$ai_span_id",
    "$ai_span_name", "$ai_time_to_first_token", "$ai_trace_id", "acquired_source_count",
    "acquisition_attempted", "acquisition_failure_count", "acquisition_outcome", "acquisition_query_count",
    "acquisition_success_count", "action", "app_version", "attempt_number", "attempt_type",
    "attempted_tool_names", "auth_state", "available_tool_count", "available_tool_ids",
    "available_web_tool_count", "available_web_tool_ids", "breadcrumb_code", "cached_prompt_tokens",
    "catalog_cached", "catalog_filtered", "catalog_result_count", "category", "chunk_rejection_reasons",
    "blank", "heading_or_repeated_title", "boilerplate", "non_substantive", "no_query_terms",
    "no_lexical_match", "cross_query_contamination", "below_term_coverage", "below_normalized_score",
    "selection_limit", "citation_handle_count", "conversation_turn", "corpus_chunk_count",
    "corpus_source_count", "decoded_bytes", "dispatched", "duration_ms", "entry_context", "entry_point",
    "error_code", "evaluator_prompt_version", "evidence_budget_characters", "evidence_budget_utilization",
    "evidence_character_count", "evidence_chunk_count", "evidence_coverage_failure_count",
    "evidence_source_count", "failed_query_count", "failed_tool_calls", "failure", "failed_tool_names",
    "failure_code", "failure_codes", "failure_type", "feed_prompt_tokens", "finish_reason", "flow",
    "from_state", "from_step", "full_prompt_tokens", "generation_completed", "generation_finish_reason",
    "generation_metadata_backfilled", "generation_stopped_early", "grounding_present",
    "had_authenticated_session", "had_note", "had_tool_failure", "had_tool_rejection", "had_web_tool",
    "has_image", "inference_backend", "initialization_attempt", "invalid_citation_handle_count", "latency_ms",
    "local_generation_id", "local_model_display_name", "local_model_id", "local_model_revision",
    "local_session_id", "model_display_name", "model_id", "model_revision", "model_state", "model_variant",
    "mutation_count", "network_online", "normalized_score_distribution", "onboarding_completed", "operation",
    "origin", "os_version", "outcome", "partial_success", "per_query_candidate_chunk_counts",
    "per_query_selected_chunk_counts", "planned_provider_route", "platform", "presentation_type",
    "prompt_prefill_ms", "provider_id", "provider_route", "rating", "reason", "record_type",
    "rejected_tool_names", "request_truncated", "request_type", "requires_network", "requires_new_web_search",
    "requires_web_tools", "web_search_available", "response_style", "restart_count", "result_size_bucket",
    "result_state", "review_latency_ms", "runtime_provider_id", "score", "score_bucket", "screen_class",
    "screen_name", "session_outcome", "session_preparation_ms", "session_reconciliation_ms", "source",
    "spaces", "stage", "step", "successful_query_count", "system_prompt_version", "telemetry_schema_version",
    "term_match_bucket", "thinking_enabled", "threshold_selected_source_count", "to_state", "to_step",
    "token_generation_ms", "tokenization_ms", "tokens_per_second", "tool_attempt_count", "tool",
    "tool_available_in_snapshot", "tool_calls", "tool_count", "tool_execution_id", "tool_failure_count",
    "tool_name", "tool_names", "tool_origin", "tool_rejected_count", "tool_success_count", "transition",
    "warm_load", "warm_turn", "web_tools_enabled",
    };
    for (const auto& variant : inference::ModelVariant::entries()) t.modelDisplayNames.insert(variant.displayName);
    // Makes this display name permitted whether or not entries() holds the variant. In a set, a
    // second insert of the same name changes nothing.
    t.modelDisplayNames.insert(inference::ModelVariant::E2B().displayName);
    return t;
  }();
  return built;
}

// Plain ASCII range checks accept a negative char, such as a byte of UTF-8 text, and return false;
// std::isxdigit would be undefined for it.
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// Walks the text once with a single index, taking a dash before each group but the first. A match
// is 36 characters long, 32 digits and 4 dashes: a 35-character text runs out inside the last
// group, and a 37-character one leaves `at` at 36, so the final comparison fails. Empty text fails
// on its first digit. Version and variant digits are not examined.
bool isHexUuid(std::string_view text) {
  static constexpr std::array<std::size_t, 5> kGroups{8, 4, 4, 4, 12};
  std::size_t at = 0;
  for (std::size_t group = 0; group < kGroups.size(); ++group) {
    if (group > 0) {
      // The length test must come first, since indexing a string_view past its end is undefined.
      if (at >= text.size() || text[at] != '-') return false;
      ++at;
    }
    for (std::size_t i = 0; i < kGroups[group]; ++i, ++at) {
      if (at >= text.size() || !isHex(text[at])) return false;
    }
  }
  return at == text.size();
}

lumar::PostHogMetadata vorlaPostHogMetadata() {
  // Called for its effect: the tables exist once this returns, and a later vorlaPostHogPolicy
  // finds them ready.
  tables();
  return lumar::PostHogMetadata(desktop::deviceInfo().platform, desktop::getAppVersion(), desktop::getAppBuildNumber());
}

lumar::PostHogPolicy vorlaPostHogPolicy(const std::set<std::string>& screens) {
  const Tables& t = tables();
  std::map<std::string, std::set<std::string>> stringValues{
      {kModelDisplayName, t.modelDisplayNames},
      {kLocalModelDisplayName, t.modelDisplayNames},
      {kOsVersion, {desktop::deviceInfo().osVersion}},
  };
  // Works on a copy because the shared table is const and t.keys is still needed whole below.
  // After the erase, each permitted key is either in stringValues or in tokenKeys, not in both.
  std::set<std::string> tokenKeys = t.keys;
  for (const char* key : {kModelDisplayName, kLocalModelDisplayName, kOsVersion}) tokenKeys.erase(key);

  lumar::PostHogPolicy policy;
  policy.allowedEvents = t.events;
  policy.allowedScreens = screens;
  policy.eventProperties = lumar::PostHogPropertyRules(t.keys, std::move(stringValues), std::move(tokenKeys));
  policy.userProperties = lumar::PostHogPropertyRules();
  // An id such as an email address or a plain name fails the shape test. The lambda captures
  // nothing, so the policy can outlive this call.
  policy.identityAllowed = [](const std::string& id) { return isHexUuid(id); };
  policy.initiallyEnabled = true;
  policy.allowsCollectionChanges = false;
  return policy;
}

}  // namespace vorla::services
