// Dialog 136's connection, on the dialog's thread: the client and the lobby set up, the server's
// address looked up, the search at that address or on the subnet, and the connection's end.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "highscore/ServerAddress.h"
#include "highscore/UploaderSession.h"
#include "platform/ui/MessageBox.h"

namespace uploader {

namespace {

constexpr UINT kEnumWithAddressMs = 30000;
constexpr UINT kEnumSubnetMs = 5000;

UploaderSettings& Settings() {
    static UploaderSettings settings;
    return settings;
}

}  // namespace

HRESULT EnumServerHosts(Session& s, const std::string* address) {
    // An empty address would mean the subnet to the client.
    if (address != nullptr && address->empty())
        return static_cast<HRESULT>(qv::net::kErrAddressing);
    {
        // An answer can be handled before EnumHosts returns: it finds the handle here.
        std::lock_guard lock(s.enumMutex);
        Handle h = 0;
        const Result r = s.client->EnumHosts(address != nullptr ? *address : std::string(), h);
        if (!IsPending(r)) return static_cast<HRESULT>(r);
        s.enumHandle = h;
    }
    s.onSubnet = address == nullptr;
    SetTimer(s.dialog, kTimerEnum, address != nullptr ? kEnumWithAddressMs : kEnumSubnetMs,
             nullptr);
    return S_OK;
}

namespace {

HRESULT InitDirectPlay(Session& s) {
    const UploaderSettings& settings = Settings();
    Session* raw = &s;
    s.client = std::make_unique<qv::net::Client>(
        [raw](const ClientEvent& e) { OnClientEvent(*raw, e); }, settings.client);
    s.lobby = settings.makeLobby ? settings.makeLobby()
                                 : std::make_unique<qv::net::DesktopLobbiedApplication>();
    Result r = s.lobby ? s.wizard->Init(*s.client, *s.lobby) : qv::net::kFail;
    bool launched = false;
    if (r == qv::net::kOk) {
        qv::net::ClientWizard* wizard = s.wizard.get();
        r = s.lobby->Initialize(
            [wizard](std::uint32_t id, const qv::net::Bytes& data) {
                return wizard->LobbyMessage(id, data);
            },
            launched);
    }
    if (r != qv::net::kOk) {
        MessageBox(s.dialog, "InitDirectPlayに失敗しました。", "Quorvanta", MB_OK | MB_ICONERROR);
        return static_cast<HRESULT>(r);
    }
    return launched ? S_FALSE : S_OK;
}

HRESULT SearchAtAddress(Session& s, const std::string& address) {
    const HRESULT r = EnumServerHosts(s, &address);
    if (static_cast<Result>(r) == qv::net::kErrAddressing) {
        MessageBox(s.dialog, "サーバーIPの表記が正しくありません。", "接続エラー",
                   MB_OK | MB_ICONINFORMATION);
    }
    return r;
}

// Once the lookup is in: its box, if any, on the dialog's thread, then the search at the
// address (resolved: the address a name stands for, empty when it did not resolve) or on the
// subnet.
void SearchAfterLookup(Session& s, const ServerAddressLookup& page, const std::string* resolved) {
    std::string address;
    s.serverIpFound = ReportServerAddress(s.dialog, page, &address) != 0;
    HRESULT r = S_OK;
    if (s.serverIpFound) {
        AppendClientLog(s, "サーバーに接続中...");
        r = SearchAtAddress(s, resolved != nullptr ? *resolved : address);
    } else {
        AppendClientLog(s, "サブネット上のサーバーに接続中...");
        r = EnumServerHosts(s, nullptr);
    }
    if (r != S_OK) EndWith(s, s.result);
}

// The address page is asked, and a name it gives resolved within the lookup's time limit, on a
// thread the opening owns: the dialog still takes Cancel, and its end stops the lookup at once,
// whatever it waits on. The rest follows on the dialog's thread.
HRESULT LookUpThenSearch(Session& s, const qv::net::WebFetchSettings& lookup) {
    const HighScoreDialogContext& c = *s.context;
    const std::string domain = c.ipUrlDomain != nullptr ? c.ipUrlDomain : "";
    const std::string dir = c.ipUrlDir != nullptr ? c.ipUrlDir : "";
    const std::uint64_t serial = s.serial;
    Session* target = &s;
    const HWND dialog = s.dialog;
    try {
        s.lookup = std::jthread([=](std::stop_token stop) {
            const ServerAddressLookup page =
                LookUpServerAddress(domain.c_str(), dir.c_str(), lookup, stop);
            std::optional<std::string> resolved;
            if (page.found && !page.address.empty() && !qv::net::IsDottedIpv4(page.address)) {
                const qv::net::Resolver resolve =
                    lookup.resolve ? lookup.resolve : qv::net::Resolver(qv::net::ResolveIpv4);
                std::vector<std::string> found;
                const int code = qv::net::ResolveWithin(
                    resolve, page.address, std::chrono::steady_clock::now() + lookup.totalTimeout,
                    found, stop);
                // Empty: the addressing failure.
                resolved = code == 0 && !found.empty() ? found.front() : std::string();
            }
            if (stop.stop_requested()) return;
            qv::ui::RunOnDialogThread(dialog, [serial, target, page, resolved] {
                if (IsCurrent(serial))
                    SearchAfterLookup(*target, page, resolved ? &*resolved : nullptr);
            });
        });
    } catch (const std::system_error&) {
        AppendClientLog(s, "サブネット上のサーバーに接続中...");
        return EnumServerHosts(s, nullptr);
    }
    return S_OK;
}

}  // namespace

HRESULT StartServerConnection(Session& s) {
    const UploaderSettings& settings = Settings();
    s.wizard = settings.makeWizard ? settings.makeWizard()
                                   : std::make_unique<qv::net::DesktopClientWizard>();
    if (!s.wizard) return E_FAIL;
    const HRESULT init = InitDirectPlay(s);
    if (init != S_OK && init != S_FALSE) return init;
    if (init == S_FALSE) {  // lobby-launched
        s.connecting = true;
        const Result r = s.wizard->ConnectUsingLobbySettings(
            qv::net::Bytes(s.connectData.begin(), s.connectData.end()));
        if (!IsPending(r)) {
            MessageBox(s.dialog, "Lobby Settingsを介した接続に失敗しました。", "Quorvanta",
                       MB_OK | MB_ICONERROR);
            return static_cast<HRESULT>(r);
        }
        s.playerName = s.wizard->PlayerName();
        return S_OK;
    }
    return LookUpThenSearch(s, settings.lookup);
}

void CloseConnection(Session& s) {
    s.closing = true;
    KillTimer(s.dialog, kTimerEnum);
    KillTimer(s.dialog, kTimerConnect);
    KillTimer(s.dialog, kTimerTables);
    if (s.client) {
        for (auto* h : {&s.enumHandle, &s.connectHandle, &s.sendHandle}) {
            const Handle handle = h->exchange(0);
            if (handle != 0) s.client->Cancel(handle);
        }
        s.client->Close();
        s.client.reset();
    }
    if (s.lobby) {
        s.lobby->Close();
        s.lobby.reset();
    }
    s.wizard.reset();
    if (s.context->networkBusy != nullptr) *s.context->networkBusy = 0;
}

}  // namespace uploader

void SetUploaderSettings(const UploaderSettings& settings) {
    uploader::Settings() = settings;
}
