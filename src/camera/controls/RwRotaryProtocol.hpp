#pragma once

// Told the section a rotary wheel settled on.
class RwRotaryProtocol {
public:
    virtual ~RwRotaryProtocol() = default;
    virtual void wheelDidChangeValue(int value) = 0;
};
