#pragma once
// The home document: the text of the user's home page written from their notes, the notes it
// was written from, and one decoded home record with its serial form for the device's cache.

#include <boost/describe.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "shared/model/codec/record_codec.hpp"

namespace vorla::note {

// One note the home document was written from, at the revision it reflects.
struct HomeBasis {
  std::string spaceId;
  std::string noteId;
  std::int64_t revision = 0;
  bool operator==(const HomeBasis&) const = default;
};
BOOST_DESCRIBE_STRUCT(HomeBasis, (), (spaceId, noteId, revision))

struct HomeDoc {
  using IsSecret = void;
  static constexpr std::int32_t CURRENT_VERSION = 1;

  std::int32_t version = CURRENT_VERSION;
  std::string doc;
  std::vector<HomeBasis> basedOn;
  bool operator==(const HomeDoc&) const = default;
  // "HomeDoc(REDACTED)": the document is never shown.
  std::string toText() const;
};
BOOST_DESCRIBE_STRUCT(HomeDoc, (), (version, doc, basedOn))

struct HomeRecord {
  std::string objectId;
  std::int64_t revision = 0;
  HomeDoc home;
  // The stored body holds content this build does not read.
  bool excludedContent = false;
  bool operator==(const HomeRecord&) const = default;
  // "HomeRecord(o1, 3)": the document is not shown.
  std::string toText() const;
};

inline constexpr auto jsonSchema(std::type_identity<HomeBasis>) {
  using namespace model::codec;
  return recordSchema<HomeBasis>("repo.note.HomeBasis", requiredField("space_id", &HomeBasis::spaceId),
                                 requiredField("note_id", &HomeBasis::noteId),
                                 requiredField<IntegerOnlyCodec<std::int64_t>>("revision", &HomeBasis::revision));
}

inline constexpr auto jsonSchema(std::type_identity<HomeDoc>) {
  using namespace model::codec;
  return recordSchema<HomeDoc>("repo.note.HomeDoc",
                               optionalField<IntegerOnlyCodec<std::int32_t>>("version", &HomeDoc::version),
                               requiredField("doc", &HomeDoc::doc), requiredField("based_on", &HomeDoc::basedOn));
}

inline constexpr auto jsonSchema(std::type_identity<HomeRecord>) {
  using namespace model::codec;
  return recordSchema<HomeRecord>("repo.note.HomeRecord", requiredField("objectId", &HomeRecord::objectId),
                                  requiredField<IntegerOnlyCodec<std::int64_t>>("revision", &HomeRecord::revision),
                                  requiredField("home", &HomeRecord::home),
                                  optionalField("excludedContent", &HomeRecord::excludedContent));
}

}  // namespace vorla::note
