#pragma once

class PvProgressHUD;

// Told when a progress display has gone.
class PvProgressHUDDelegate {
public:
    virtual ~PvProgressHUDDelegate() = default;
    virtual void hudWasHidden(PvProgressHUD&) { }
};
