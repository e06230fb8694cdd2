#!/bin/sh
# Makes the DXT reference pictures of the texture tests with ImageMagick: its encoder writes
# the blocks and its own decoder writes the RGBA bytes the tests compare with, byte for byte.
# ImageMagick encodes neither DXT3 nor DXT1's three-colour blocks. The DXT3 file is the DXT5
# file's colour blocks with its alphas cut to 4 bits; the three-colour file is the DXT1 file
# with every block's endpoints ordered c0 <= c1 and one texel per block made transparent. For
# both only the decode comes from ImageMagick.
set -e
cd "$(dirname "$0")"
crop="-crop 38x26+16+10 +repage"
convert rose: $crop -define dds:compression=dxt1 -define dds:mipmaps=0 rose_dxt1.dds
convert rose: $crop \( -size 38x26 gradient:white-black \) -alpha off -compose CopyOpacity \
  -composite -define dds:compression=dxt5 -define dds:mipmaps=0 rose_dxt5.dds
python3 - <<'PY'
import struct
d = open('rose_dxt5.dds', 'rb').read()
head, body = bytearray(d[:128]), d[128:]
head[84:88] = b'DXT3'
out = bytearray()
for k in range(0, len(body), 16):
    # Alphas from the block's own index bits, one per texel, quantised to 4 bits.
    a0, a1 = body[k], body[k + 1]
    if a0 > a1:
        table = [a0, a1] + [((7 - i) * a0 + i * a1) // 7 for i in range(1, 7)]
    else:
        table = [a0, a1] + [((5 - i) * a0 + i * a1) // 5 for i in range(1, 5)] + [0, 255]
    bits = int.from_bytes(body[k + 2:k + 8], 'little')
    nibbles = [table[(bits >> (3 * t)) & 7] >> 4 for t in range(16)]
    out += bytes(nibbles[2 * i] | nibbles[2 * i + 1] << 4 for i in range(8))
    out += body[k + 8:k + 16]
open('rose_dxt3.dds', 'wb').write(bytes(head) + bytes(out))

d = open('rose_dxt1.dds', 'rb').read()
head, body = d[:128], d[128:]
out = bytearray()
remap = {0: 1, 1: 0, 2: 2, 3: 2}
for k in range(0, len(body), 8):
    c0, c1, bits = struct.unpack_from('<HHI', body, k)
    swap = c0 > c1
    if swap:
        c0, c1 = c1, c0
    new = 0
    for t in range(16):
        i = (bits >> (2 * t)) & 3
        v = 3 if t == (k // 8) % 16 else (remap[i] if swap else min(i, 2))
        new |= v << (2 * t)
    out += struct.pack('<HHI', c0, c1, new)
open('rose_dxt1_three.dds', 'wb').write(head + bytes(out))
PY
for f in rose_dxt1 rose_dxt1_three rose_dxt3 rose_dxt5; do
  convert $f.dds rgba:$f.rgba
done
