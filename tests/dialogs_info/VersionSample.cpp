// SPDX-License-Identifier: GPL-3.0-or-later
// An executable that exists only to carry a version record of its own (2.10.0.3) for the tests.
int main()
{
    return 0;
}
