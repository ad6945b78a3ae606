/*
 * Creates the installation last, once the devices and dialogs it is given exist.
 */
#include "tests/support/host_fixture.h"

namespace test {

HostFixture::HostFixture() : installation_(host::Services{clock, boxes, trace, devices, root, dialogs}) {}

}  // namespace test
