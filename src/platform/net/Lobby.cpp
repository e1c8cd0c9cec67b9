// The lobby launch, never lobby-launched on this platform.
#include "platform/net/Lobby.h"

namespace qv::net {

Result DesktopLobbiedApplication::Initialize(LobbyHandler handler, bool& lobbyLaunched) {
    handler_ = std::move(handler);
    lobbyLaunched = false;
    return kOk;
}

Result DesktopLobbiedApplication::Close() {
    handler_ = nullptr;
    return kOk;
}

Result DesktopClientWizard::Init(Client&, LobbiedApplication&) {
    return kOk;
}

Result DesktopClientWizard::ConnectUsingLobbySettings(const Bytes&) {
    // With no lobby settings there is nothing to connect with.
    return kErrNoConnection;
}

Result DesktopClientWizard::LobbyMessage(std::uint32_t, const Bytes&) {
    return kOk;
}

}  // namespace qv::net
