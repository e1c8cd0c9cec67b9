// Lobby launch. No lobby can start the game on this platform, so the desktop lobbied
// application always reports "not lobby-launched"; tests put a double in its place.
#pragma once

#include "platform/net/Client.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv::net {

// A message from the lobby: its id and bytes.
using LobbyHandler = std::function<Result(std::uint32_t id, const Bytes& data)>;

class LobbiedApplication {
  public:
    virtual ~LobbiedApplication() = default;
    // Sets the handler; lobbyLaunched tells whether a lobby started this program.
    virtual Result Initialize(LobbyHandler handler, bool& lobbyLaunched) = 0;
    virtual Result Close() = 0;
};

class DesktopLobbiedApplication final : public LobbiedApplication {
  public:
    Result Initialize(LobbyHandler handler, bool& lobbyLaunched) override;
    Result Close() override;

  private:
    LobbyHandler handler_;
};

// Connects through the lobby's settings.
class ClientWizard {
  public:
    virtual ~ClientWizard() = default;
    virtual Result Init(Client& client, LobbiedApplication& lobby) = 0;
    // Connects with the lobby's address and player name, sending connectData with HELLO.
    virtual Result ConnectUsingLobbySettings(const Bytes& connectData) = 0;
    virtual std::string PlayerName() const = 0;
    virtual Result LobbyMessage(std::uint32_t id, const Bytes& data) = 0;
};

// Without a lobby there are no settings: the connect fails and messages are ignored.
class DesktopClientWizard final : public ClientWizard {
  public:
    Result Init(Client& client, LobbiedApplication& lobby) override;
    Result ConnectUsingLobbySettings(const Bytes& connectData) override;
    std::string PlayerName() const override { return {}; }
    Result LobbyMessage(std::uint32_t id, const Bytes& data) override;
};

}  // namespace qv::net
