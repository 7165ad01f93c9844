/*
 * Publishes one DNS-SD service through the Avahi client library, whose events are driven by an
 * AvahiRunLoopPoll on the program's run loop. publish creates the poll and the client; when the
 * client reports it is running, the service is added to an entry group and committed, and the
 * group callback reports success, retries under an alternative name on a collision, or reports
 * failure. Every failure goes through reportFailure, which tells the delegate on a later run-loop
 * turn. stop frees the client before the poll it uses.
 */
#include "webserver/NetService.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include "platform/RunLoop.h"
#include "webserver/AvahiRunLoopPoll.h"

namespace corvane {
namespace {

// The domain reported under kErrorDomainKey for every failure.
constexpr const char* kAvahiErrorDomain = "AvahiErrorDomain";

// Avahi wants "_http._tcp" and "local", without the final dot of DNS names.
std::string withoutFinalDot(std::string name) {
  // Only one final dot is removed: "_http._tcp." gives "_http._tcp".
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

struct ClientFree {
  void operator()(AvahiClient* client) const { avahi_client_free(client); }
};

}  // namespace

// Receives Avahi's callbacks with this struct as userdata and reaches the NetService through
// owner.
struct NetService::Avahi {
  NetService* owner = nullptr;
  std::unique_ptr<AvahiClient, ClientFree> client;
  AvahiEntryGroup* group = nullptr;  // freed with the client

  static void clientCallback(AvahiClient* client, AvahiClientState state, void* userdata) {
    auto* self = static_cast<Avahi*>(userdata);
    // The service is added each time the client reports running; other states apart from failure
    // are ignored here.
    if (state == AVAHI_CLIENT_S_RUNNING) {
      self->addService(client);
    } else if (state == AVAHI_CLIENT_FAILURE) {
      self->owner->reportFailure(avahi_client_errno(client));
    }
  }

  static void groupCallback(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata) {
    auto* self = static_cast<Avahi*>(userdata);
    NetService& owner = *self->owner;
    if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) {
      if (owner.delegate_) owner.delegate_->netServiceDidPublish(owner);
    } else if (state == AVAHI_ENTRY_GROUP_COLLISION) {
      // avahi_alternative_service_name derives a new name such as "Files #2" from "Files"; it is
      // stored so name() reports what is actually published.
      char* alternative = avahi_alternative_service_name(owner.name_.c_str());
      owner.name_ = alternative;
      avahi_free(alternative);
      // The group's entries are cleared before the service is added again under the new name.
      avahi_entry_group_reset(group);
      self->addService(avahi_entry_group_get_client(group));
    } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
      owner.reportFailure(avahi_client_errno(avahi_entry_group_get_client(group)));
    }
  }

  void addService(AvahiClient* c) {
    // The group is created once and reused when the service is added again after a collision.
    if (!group) group = avahi_entry_group_new(c, groupCallback, this);
    if (!group) {
      owner->reportFailure(avahi_client_errno(c));
      return;
    }
    AvahiStringList* txt = nullptr;
    for (const auto& [key, value] : owner->txt_) txt = avahi_string_list_add_pair(txt, key.c_str(), value.c_str());
    std::string type = withoutFinalDot(owner->type_);
    std::string domain = withoutFinalDot(owner->domain_);
    // Unspecified interface and protocol publish on every interface over IPv4 and IPv6; a null
    // domain selects the default domain and a null host the local host.
    int status = avahi_entry_group_add_service_strlst(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                      owner->name_.c_str(), type.c_str(),
                                                      domain.empty() ? nullptr : domain.c_str(), nullptr,
                                                      owner->port_, txt);
    avahi_string_list_free(txt);
    // Commit only runs when adding succeeded; a negative status from either step is reported.
    if (status >= 0) status = avahi_entry_group_commit(group);
    if (status < 0) owner->reportFailure(status);
  }
};

NetService::NetService(std::string domain, std::string type, std::string name, uint16_t port)
    : domain_(std::move(domain)), type_(std::move(type)), name_(std::move(name)), port_(port) {}

NetService::~NetService() { stop(); }

void NetService::setTXTRecordDictionary(std::map<std::string, std::string> txt) {
  txt_ = std::move(txt);
  // Before the group exists the new map is only stored; addService reads it once the client is
  // running.
  if (avahi_ && avahi_->group) {
    AvahiStringList* list = nullptr;
    for (const auto& [key, value] : txt_) list = avahi_string_list_add_pair(list, key.c_str(), value.c_str());
    avahi_entry_group_update_service_txt_strlst(avahi_->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                AvahiPublishFlags(0), name_.c_str(),
                                                withoutFinalDot(type_).c_str(),
                                                domain_.empty() ? nullptr : withoutFinalDot(domain_).c_str(), list);
    avahi_string_list_free(list);
  }
}

void NetService::publish() {
  // Stopping first lets publish be called again to start a fresh publication.
  stop();
  poll_ = std::make_unique<AvahiRunLoopPoll>();
  avahi_ = std::make_unique<Avahi>();
  // owner is set before the client is created because the callbacks dereference it.
  avahi_->owner = this;
  int error = 0;
  avahi_->client.reset(avahi_client_new(poll_->poll(), AvahiClientFlags(0), Avahi::clientCallback, avahi_.get(), &error));
  // avahi_client_new reports the cause of its failure through error.
  if (!avahi_->client) reportFailure(error);
}

void NetService::stop() {
  // The client goes first because it is driven by the poll that is freed next.
  avahi_.reset();  // freeing the client frees its entry group and withdraws the service
  poll_.reset();
}

void NetService::reportFailure(int avahiError) {
  // The code is reported as the number followed by Avahi's message in parentheses.
  std::map<std::string, std::string> errorDict{{kErrorCodeKey, std::to_string(avahiError) + " (" +
                                                                   avahi_strerror(avahiError) + ")"},
                                               {kErrorDomainKey, kAvahiErrorDomain}};
  // Reported on a later turn: the failure may be noticed inside an Avahi call.
  std::weak_ptr<int> alive = life_;
  platform::RunLoop::current().performOnNextTurn([this, alive, errorDict] {
    // The delegate is read when the call runs, so one cleared in the meantime is not told.
    if (!alive.expired() && delegate_) delegate_->netServiceDidNotPublish(*this, errorDict);
  });
}

}  // namespace corvane
