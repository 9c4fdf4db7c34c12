// Keeps the tests' requests on servers they started. Before each test the app's server and store
// addresses point at a loopback server the support holds open, which answers every request with a
// failure; a test that needs answers points them at a server of its own. Every request the app
// makes is checked: one to an address that no server of this process listens on (the built-in
// addresses, a stopped server, anything else) fails the test, naming the address.
#pragma once

#include "engine/base/variant.h"

#include <string>

namespace raro::test {

// Installs the check and the failing server for every test of this process (from main).
void guardTheNetwork();

// Stops the failing server and joins its threads (from main, after the tests): a worker still
// answering a request while the process ends would run into the server library's own globals as
// they are destroyed.
void endTheNetworkGuard();

// The failing server's address ("" before guardTheNetwork).
std::string failingServerUrl();

// Fails the test when a report is a request to an address nobody in this process serves.
void checkRequest(const std::string& event, const VariantMap& fields);

// The monitor sink that does only that check, for when no test records reports.
void restoreGuardSink();

}
