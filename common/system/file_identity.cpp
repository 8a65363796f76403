/*
 * Two identities clash only when they are equal and neither is shareable.
 */
#include "file_identity.h"

bool same_output_file(const FileIdentity& a, const FileIdentity& b) {
    return !a.shareable && !b.shareable && a == b;
}
