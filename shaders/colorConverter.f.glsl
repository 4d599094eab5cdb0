#version 400 core

// Packed YUY2 is an RGBA texture whose left half holds one (Y0, U, Y1, V) pair a texel; RGB
// is one RGBA texel a pixel. BT.709 in both directions.
in vec2 varTextCoordinate;

uniform sampler2D uniTextureArray;

out vec4 fragColor;

subroutine vec4 colourConverter();
subroutine uniform colourConverter convertColour;

// Some drivers (software GL among them) run every conversion whichever one is selected, so
// main() reads the texels once for all of them. Every texel read lies on the texel a pixel
// or pair maps to, so it is fetched as it is: the value nearest sampling gives, whatever
// filter the caller set on the texture. A converter built for one direction (VL_YUY2_TO_RGB or
// VL_RGB_TO_YUY2 defined before this text) reads only that direction's texels and has only
// that direction's conversions.
vec3 unpacked;    // Y, U and V (0..255) of this fragment's pixel, from packed YUY2
bool packedRow;   // this output texel holds two RGB pixels (the first half of the rows)
vec3 firstPixel;  // the two RGB pixels (0..255) of a packed output texel
vec3 secondPixel;

ivec2 clampedTexel(vec2 p, ivec2 size)
{
    return clamp(ivec2(floor(p)), ivec2(0), size - ivec2(1));
}

void readTexels()
{
    ivec2 texels = textureSize(uniTextureArray, 0);
    vec2 size = vec2(texels);
    vec2 p = size * varTextCoordinate;
#if !defined(VL_RGB_TO_YUY2)
    float odd = floor(mod(p.x, 2.0));
    vec4 texel = texelFetch(uniTextureArray, clampedTexel(vec2(p.x / 2.0, p.y), texels), 0);
    unpacked = (odd > 0.0 ? vec3(texel.b, texel.g, texel.a) : vec3(texel.r, texel.g, texel.a)) * 255.0;
#endif

#if !defined(VL_YUY2_TO_RGB)
    vec2 r = p - vec2(0.25, 0.25);
    packedRow = 2.0 * r.y < size.y;
    vec2 first = 2.0 * r.x < size.x ? vec2(2.0 * r.x, 2.0 * r.y) : vec2(2.0 * r.x - size.x, 2.0 * r.y + 1.0);
    firstPixel = texelFetch(uniTextureArray, clampedTexel(first, texels), 0).rgb * 255.0;
    secondPixel = texelFetch(uniTextureArray, clampedTexel(first + vec2(1.0, 0.0), texels), 0).rgb * 255.0;
#endif
}

// RGB (0..1) of the unpacked Y, U, V: the luma offset and gain, then the chroma weights of V
// for red, U and V for green, and U for blue.
vec4 unpackedToRGB(float lumaOffset, float lumaGain, vec4 chroma)
{
    float Y = unpacked.x - lumaOffset;
    float U = unpacked.y - 128.0;
    float V = unpacked.z - 128.0;
    vec4 rgb = vec4((lumaGain * Y + chroma.x * V) / 256.0, (lumaGain * Y - chroma.y * U - chroma.z * V) / 256.0,
                    (lumaGain * Y + chroma.w * U) / 256.0, 255.0);
    return rgb / 255.0;
}

#if !defined(VL_RGB_TO_YUY2)
subroutine(colourConverter) vec4 convertLimitedYUY2toComputerRGB()
{
    return unpackedToRGB(16.0, 298.082, vec4(458.942, 54.592, 136.425, 540.775));
}

subroutine(colourConverter) vec4 convertFullYUY2toComputerRGB()
{
    return unpackedToRGB(0.0, 256.0, vec4(403.1488, 47.954944, 119.839744, 475.0336));
}

#endif

#if !defined(VL_YUY2_TO_RGB)
subroutine(colourConverter) vec4 convertComputerRGBToLimitedYUY2()
{
    if (!packedRow)
        return vec4(0.0);
    vec3 c1 = firstPixel, c2 = secondPixel;
    float Y = 16.0 + (46.742 * c1.r + 157.243 * c1.g + 15.874 * c1.b) / 256.0;
    float U = 128.0 + (-25.765 * c1.r - 86.674 * c1.g + 112.439 * c1.b) / 256.0;
    float Y2 = 16.0 + (46.742 * c2.r + 157.243 * c2.g + 15.874 * c2.b) / 256.0;
    float V = 128.0 + (112.439 * c1.r - 102.129 * c1.g - 10.310 * c1.b) / 256.0;
    return vec4(Y, U, Y2, V) / 255.0;
}

subroutine(colourConverter) vec4 convertComputerRGBToFullYUY2()
{
    if (!packedRow)
        return vec4(0.0);
    vec3 c1 = firstPixel, c2 = secondPixel;
    float Y = (54.4256 * c1.r + 183.0912 * c1.g + 18.4832 * c1.b) / 256.0;
    float U = 128.0 + (-29.330432 * c1.r - 98.669568 * c1.g + 128.0 * c1.b) / 256.0;
    float Y2 = (54.4256 * c2.r + 183.0912 * c2.g + 18.4832 * c2.b) / 256.0;
    float V = 128.0 + (128.0 * c1.r - 116.263168 * c1.g - 11.736832 * c1.b) / 256.0;
    return vec4(Y, U, Y2, V) / 255.0;
}

#endif

void main()
{
    readTexels();
    fragColor = convertColour();
}
