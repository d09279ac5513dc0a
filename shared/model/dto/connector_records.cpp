/*
 * Derives a connector's proactive subject from its id alone, by comparing it with two fixed ids.
 */
#include "shared/model/dto/connector_records.hpp"

namespace vorla::model::dto {

ProactiveSubject Connector::proactiveSubject() const {
  if (id == "googlecalendar") return ProactiveSubject::CALENDAR;
  if (id == "gmail") return ProactiveSubject::MAIL;
  return ProactiveSubject::OTHER;
}

}  // namespace vorla::model::dto
