#!/usr/bin/env python3
"""Independent reference for the galaxy's star field: MT19937 with the standard seeding (seed
214), one 32-bit output per draw rounded to the nearest float and scaled by 2^-32, four draws per
star, float arithmetic rounded after every operation, sqrt/cos/sin in double.

Prints a few positions as float bit patterns and the FNV-1a 64 hash of all 50,000 positions
(x, y, z little-endian floats, vertex after vertex), the numbers GalaxyStarField pins."""
import math
import struct


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


class MT19937:
    def __init__(self, seed):
        self.state = [seed & 0xFFFFFFFF]
        for i in range(1, 624):
            prev = self.state[-1]
            self.state.append((1812433253 * (prev ^ (prev >> 30)) + i) & 0xFFFFFFFF)
        self.index = 624

    def twist(self):
        s = self.state
        for i in range(624):
            y = (s[i] & 0x80000000) | (s[(i + 1) % 624] & 0x7FFFFFFF)
            s[i] = s[(i + 397) % 624] ^ (y >> 1) ^ (0x9908B0DF if y & 1 else 0)
        self.index = 0

    def __call__(self):
        if self.index >= 624:
            self.twist()
        y = self.state[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        return y


def draw(engine):
    return f32(f32(float(engine())) * 2.0**-32)  # a + (b - a) * u with a = 0, b = 1 is u


def stars(count=50000):
    engine = MT19937(214)
    two_pi = f32(2.0 * math.pi)
    for _ in range(count):
        r1 = draw(engine)
        r2 = draw(engine)
        theta = f32(draw(engine) * two_pi)
        z = f32(f32(draw(engine) * 2.0) - 1.0)
        s = f32(math.sqrt(f32(1.0 - f32(z * z))))
        x = f32(f32(math.cos(theta)) * s)
        y = f32(f32(math.sin(theta)) * s)
        yield tuple(f32(f32(f32(c * r2) * r1) * 0.25) for c in (x, y, z))


def main():
    positions = list(stars())
    digest = 0xCBF29CE484222325
    for p in positions:
        for byte in struct.pack("<3f", *p):
            digest = ((digest ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    for i in (0, 1, 49999):
        print(i, " ".join("0x%08x" % bits(c) for c in positions[i]), positions[i])
    print("fnv1a64 0x%016x" % digest)
    print("first output of seed 214:", MT19937(214)())


if __name__ == "__main__":
    main()
