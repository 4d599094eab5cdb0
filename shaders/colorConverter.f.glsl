#version 400 core

// Packed YUY2 is an RGBA texture whose left half holds one (Y0, U, Y1, V) pair a texel; RGB
// is one RGBA texel a pixel. BT.709 in both directions.
in vec2 varTextCoordinate;

uniform sampler2D uniTextureArray;

out vec4 fragColor;

subroutine vec4 colourConverter();
subroutine uniform colourConverter convertColour;

// Y, U and V (0..255) of this fragment's pixel.
vec3 unpackedYUV()
{
    vec2 size = vec2(textureSize(uniTextureArray, 0));
    vec2 p = size * varTextCoordinate;
    float odd = floor(mod(p.x, 2.0));
    vec4 texel = texture(uniTextureArray, vec2(varTextCoordinate.x / 2.0, varTextCoordinate.y));
    vec3 yuv = odd > 0.0 ? vec3(texel.b, texel.g, texel.a) : vec3(texel.r, texel.g, texel.a);
    return yuv * 255.0;
}

// The two RGB pixels (0..255) that this fragment's output texel packs; false below the
// packed rows, which only fill the first half of the output.
bool packedPixels(out vec3 first, out vec3 second)
{
    vec2 size = vec2(textureSize(uniTextureArray, 0));
    vec2 r = size * varTextCoordinate - vec2(0.25, 0.25);
    if (2.0 * r.y >= size.y)
        return false;
    vec2 p = 2.0 * r.x < size.x ? vec2(2.0 * r.x, 2.0 * r.y) : vec2(2.0 * r.x - size.x, 2.0 * r.y + 1.0);
    first = texture(uniTextureArray, p / size).rgb * 255.0;
    second = texture(uniTextureArray, (p + vec2(1.0, 0.0)) / size).rgb * 255.0;
    return true;
}

subroutine(colourConverter) vec4 convertLimitedYUY2toComputerRGB()
{
    vec3 yuv = unpackedYUV();
    float Y = yuv.x - 16.0;
    float U = yuv.y - 128.0;
    float V = yuv.z - 128.0;
    vec4 rgb = vec4((298.082 * Y + 458.942 * V) / 256.0, (298.082 * Y - 54.592 * U - 136.425 * V) / 256.0,
                    (298.082 * Y + 540.775 * U) / 256.0, 255.0);
    return rgb / 255.0;
}

subroutine(colourConverter) vec4 convertFullYUY2toComputerRGB()
{
    vec3 yuv = unpackedYUV();
    float Y = yuv.x;
    float U = yuv.y - 128.0;
    float V = yuv.z - 128.0;
    vec4 rgb = vec4((256.0 * Y + 403.1488 * V) / 256.0, (256.0 * Y - 47.954944 * U - 119.839744 * V) / 256.0,
                    (256.0 * Y + 475.0336 * U) / 256.0, 255.0);
    return rgb / 255.0;
}

subroutine(colourConverter) vec4 convertComputerRGBToLimitedYUY2()
{
    vec3 c1, c2;
    if (!packedPixels(c1, c2))
        return vec4(0.0);
    float Y = 16.0 + (46.742 * c1.r + 157.243 * c1.g + 15.874 * c1.b) / 256.0;
    float U = 128.0 + (-25.765 * c1.r - 86.674 * c1.g + 112.439 * c1.b) / 256.0;
    float Y2 = 16.0 + (46.742 * c2.r + 157.243 * c2.g + 15.874 * c2.b) / 256.0;
    float V = 128.0 + (112.439 * c1.r - 102.129 * c1.g - 10.310 * c1.b) / 256.0;
    return vec4(Y, U, Y2, V) / 255.0;
}

subroutine(colourConverter) vec4 convertComputerRGBToFullYUY2()
{
    vec3 c1, c2;
    if (!packedPixels(c1, c2))
        return vec4(0.0);
    float Y = (54.4256 * c1.r + 183.0912 * c1.g + 18.4832 * c1.b) / 256.0;
    float U = 128.0 + (-29.330432 * c1.r - 98.669568 * c1.g + 128.0 * c1.b) / 256.0;
    float Y2 = (54.4256 * c2.r + 183.0912 * c2.g + 18.4832 * c2.b) / 256.0;
    float V = 128.0 + (128.0 * c1.r - 116.263168 * c1.g - 11.736832 * c1.b) / 256.0;
    return vec4(Y, U, Y2, V) / 255.0;
}

void main()
{
    fragColor = convertColour();
}
