name   credits0
tempo  96
key    G
seed   505
drums  half
lead   bell
chords I vi ii V I IV V I
repeat 3
