/*
 * Keeps the one host that platform calls reach, since those calls carry no context of their own.
 * An Installation fills the slot and its destructor empties it, so each installation starts with
 * an empty handle table and no pacing history. The accessors abort when the slot is empty, while
 * the two note functions just return.
 */
#include "platform/host/services.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace host {

namespace {

struct Installed {
  Services services;
  HandleTable handles;
  PausePacing pacing;
};

// A static inside a function is built at first use, so it does not depend on the order in which
// files initialise their globals.
std::optional<Installed>& installed() {
  static std::optional<Installed> value;
  return value;
}

Installed& current() {
  auto& value = installed();
  if (!value) {
    std::fputs("battery-dfi-update: a platform call was made with no host installed\n", stderr);
    std::abort();
  }
  return *value;
}

}  // namespace

Installation::Installation(Services services) {
  if (installed()) {
    std::fputs("battery-dfi-update: a host is installed already\n", stderr);
    std::abort();
  }
  installed().emplace(Installed{services, {}, {}});
}

Installation::~Installation() { installed().reset(); }

Services& services() { return current().services; }
HandleTable& handles() { return current().handles; }
PausePacing& pacing() { return current().pacing; }

void note(std::string text) {
  // Outside a run there is no record to take it.
  if (!installed()) return;
  if (HostNotes* notes = services().notes) notes->add(std::move(text));
}

void noteSaid(std::string text) {
  if (!installed()) return;
  if (HostNotes* notes = services().notes) notes->keep(std::move(text));
}

}  // namespace host
