/*
 * Turns JSON text into option switches, and runtime state into JSON. A request is read in two
 * passes: the first checks that the whole text is valid, the second streams it through a reader
 * that stores truth values straight into the caller's bools. Answers are built by toJSON, where
 * the library picks the to_json overloads for nested types and the ordered form keeps members as
 * they were added. Strings are stored as they are, so bytes that are not UTF-8 remain for whoever
 * writes the text out.
 */
#include "fernwire/introspection_json.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include <nlohmann/json.hpp>

namespace korvane::fernwire {

using json = nlohmann::ordered_json;

namespace {

// Looks at the members of the outermost object as they stream past, and builds nothing.
class switchReader final : public nlohmann::json_sax<json> {
 public:
  explicit switchReader(std::initializer_list<jsonSwitch> switches) : switches_(switches) {}

  // A key first clears the target, so a value belongs to the key just before it. In {"a":
  // {"includeEmptyPeers": true}} the inner key comes at depth 2 and leaves the target null, so its
  // value is dropped.
  bool key(string_t& name) override {
    const auto lower = [](unsigned char c) { return std::tolower(c); };
    current_ = nullptr;
    for (const auto& [key, value] : switches_) {
      if (depth_ == 1 && std::ranges::equal(key, name, {}, lower, lower)) current_ = value;
    }
    return true;
  }

  bool boolean(bool value) override {
    // The depth is checked here too, because the target outlives the start of a container: in
    // {"includeEmptyPeers": [true]} it is still set, but the value comes at depth 2. In [true] the
    // depth is 1, but no key has set a target. Of duplicate keys, the last truth value wins.
    if (depth_ == 1 && current_) *current_ = value;
    return true;
  }

  bool start_object(size_t) override { return nest(+1); }
  bool start_array(size_t) override { return nest(+1); }
  bool end_object() override { return nest(-1); }
  bool end_array() override { return nest(-1); }

  bool null() override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool parse_error(size_t, const std::string&, const json::exception&) override { return false; }

 private:
  bool nest(int step) {
    depth_ += step;
    return true;
  }

  // Does not own its array, which lives until the end of the caller's full expression, so the
  // reader must not be kept longer.
  std::initializer_list<jsonSwitch> switches_;
  bool* current_ = nullptr;
  int64_t depth_ = 0;
};

void addUnlessEmpty(json& object, const char* key, const auto& list) {
  if (!list.empty()) object[key] = list;
}

}  // namespace

void readSwitches(std::string_view text, std::initializer_list<jsonSwitch> switches) {
  switchReader reader(switches);
  // Without the first pass, an object that breaks off after a truth value would set its switch
  // before the error was met.
  if (json::accept(text)) json::sax_parse(text, &reader);
}

// The JSON library finds these by their name, in the namespace of the type.

static void to_json(json& out, const LocalPeerInfo& info) {
  // A list whose elements are all pairs beginning with a string becomes an object. One element of
  // another shape would turn the whole into an array.
  out = {{"HostPort", info.HostPort},
         {"ProcessName", info.ProcessName},
         {"IsEphemeral", info.IsEphemeral},
         {"ServiceName", info.ServiceName}};
}

static void to_json(json& out, const ChannelInfo& info) {
  out = {{"createdStack", info.CreatedStack}, {"localPeer", info.LocalPeer}};
}

static void to_json(json& out, const SubPeerScore& entry) {
  out = {{"hostPort", entry.HostPort}, {"score", entry.Score}};
}

static void to_json(json& out, const HandlerRuntimeState& state) {
  out = {{"type", state.Type}};
  addUnlessEmpty(out, "methods", state.Methods);
}

static void to_json(json& out, const SubChannelRuntimeState& state) {
  out = {{"service", state.Service}, {"isolated", state.Isolated}};
  addUnlessEmpty(out, "isolatedPeers", state.IsolatedPeers);
  out["handler"] = state.Handler;
}

static void to_json(json& out, const ExchangeRuntimeState& state) {
  out = {{"id", state.ID}, {"messageType", std::to_underlying(state.MessageType)}};
}

static void to_json(json& out, const ExchangeSetRuntimeState& state) {
  out = {{"name", state.Name}, {"count", state.Count}};
  addUnlessEmpty(out, "exchanges", state.Exchanges);
}

static void to_json(json& out, const ConnectionRuntimeState& state) {
  out = {{"id", state.ID},
         {"connectionState", state.ConnectionState},
         {"localHostPort", state.LocalHostPort},
         {"remoteHostPort", state.RemoteHostPort},
         {"isEphemeral", state.IsEphemeral},
         {"inboundExchange", state.InboundExchange},
         {"outboundExchange", state.OutboundExchange}};
}

static void to_json(json& out, const PeerRuntimeState& state) {
  out = {{"hostPort", state.HostPort},
         {"outboundConnections", state.OutboundConnections},
         {"inboundConnections", state.InboundConnections},
         {"chosenCount", state.ChosenCount},
         {"scCount", state.SCCount}};
}

json toJSON(const RuntimeState& state) {
  // An empty peer list becomes null and not []. The parentheses in json(state.Peers) matter, as
  // braces could wrap the list in another array.
  return {{"createdStack", state.CreatedStack},
          {"localPeer", state.LocalPeer},
          {"subChannels", state.SubChannels},
          {"rootPeers", state.RootPeers},
          {"peers", state.Peers.empty() ? json() : json(state.Peers)},
          {"numConnections", state.NumConnections},
          {"otherChannels", state.OtherChannels}};
}

json toJSON(const ProcessRuntimeState& state) {
  const ProcessUsage& memory = state.MemoryStats;
  json out = {{"memoryStats",
               {{"virtualBytes", memory.virtualSize},
                {"dataBytes", memory.dataSize},
                {"residentBytes", memory.resident},
                {"peakResidentBytes", memory.peakResident}}},
              {"numTasks", state.NumTasks},
              {"numCPU", state.NumCPU},
              {"numForeignCalls", state.NumForeignCalls}};
  addUnlessEmpty(out, "taskStacks", Base64(state.TaskStacks));
  return out;
}

}  // namespace korvane::fernwire
