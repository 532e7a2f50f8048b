#pragma once

// Whether this computer has a network connection at all: an interface other than loopback that is
// up and has an address. Tells "the network is down" from "a server cannot be reached" when a
// connection fails.
bool networkAppearsUp();
