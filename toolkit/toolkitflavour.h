#pragma once

// The toolkit serves both programs from one build. Where Tivolen's behaviour
// differs from Casora's (a single network endpoint, its URL stored as given,
// its settings application name, its progress texts, ...), the difference is
// chosen by the flavour that the program sets once at start-up, before it
// uses any toolkit class. Without a call the flavour is Casora.
namespace Toolkit {

enum class Flavour { Casora, Tivolen };

void setFlavour(Flavour flavour);
Flavour flavour();
inline bool isTivolen() { return flavour() == Flavour::Tivolen; }

}
