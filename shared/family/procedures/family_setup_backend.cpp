/*
 * Derives the procedure name of each operation from its enumerator and forwards calls to the
 * account-bound client. The table is built once, on first use, and only read afterwards.
 */
#include "shared/family/procedures/family_setup_backend.hpp"

#include <boost/describe/enumerators.hpp>
#include <boost/mp11/algorithm.hpp>

#include <array>
#include <cctype>

namespace vorla::family {

namespace {

struct Catalogue {
  std::vector<FamilySetupOperation> all;
  std::vector<std::string> names;
};

const Catalogue& catalogue() {
  static const Catalogue value = [] {
    Catalogue out;
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<FamilySetupOperation>>([&](auto entry) {
      std::string name = entry.name;
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (entry.value == FamilySetupOperation::ENVELOPE) name = "envelope_get";
      out.all.push_back(entry.value);
      out.names.push_back(std::move(name));
    });
    return out;
  }();
  return value;
}

}  // namespace

// The enum value serves as the table index, so the described list has to keep the declaration
// order. PIN_STATUS, for example, gives "pin_status"; a value beyond the table throws
// std::out_of_range.
const std::string& rpc(FamilySetupOperation operation) { return catalogue().names.at(static_cast<std::size_t>(operation)); }

const std::vector<FamilySetupOperation>& allFamilySetupOperations() { return catalogue().all; }

platform::OrderedJson SupabaseFamilySetupBackend::call(const std::string& accountId, FamilySetupOperation operation,
                                                       const platform::OrderedJson& parameters) {
  return rpc_->call(accountId, rpc(operation), parameters);
}

}  // namespace vorla::family
